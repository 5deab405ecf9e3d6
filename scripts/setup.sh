# Sourced by the scripts in this directory: makes sure the Debian packages the project builds
# with are installed. As root it installs what is missing with apt-get; otherwise it prints the
# exact command to run and stops.

emberglass_packages=(g++ cmake ninja-build pkg-config libpng-dev libgif-dev libgtest-dev libbenchmark-dev libsdl2-dev
    xvfb libx11-dev libxtst-dev tmux clang libclang-rt-14-dev libassimp-dev libmeshoptimizer-dev)

emberglass_install_packages() {
    local missing=()
    local package
    for package in "${emberglass_packages[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    else
        echo "These Debian packages are needed: ${missing[*]}" >&2
        echo "Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
}

emberglass_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
