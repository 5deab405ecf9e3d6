# Sourced by the scripts in this directory: makes sure the Debian packages the project needs are
# installed. As root it installs what is missing with apt-get; otherwise it prints the exact
# command to run and stops.

# What building and running the demo and v10tool need, and making what `cmake --install` and
# `cpack -G DEB` install (scripts/demo).
emberglass_build_packages=(g++ cmake ninja-build pkg-config libpng-dev libgif-dev libsdl2-dev libassimp-dev
    libmeshoptimizer-dev libavcodec-dev libavformat-dev libavutil-dev help2man dpkg-dev file)
# What the tests, the benchmarks and the fuzzing need besides (scripts/check).
emberglass_test_packages=(libgtest-dev libbenchmark-dev xvfb libx11-dev libxtst-dev tmux clang libclang-rt-14-dev
    desktop-file-utils man-db python3 lintian git openbox x11-utils ffmpeg)

# Installs the packages named (none: the build packages).
emberglass_install_packages() {
    local wanted=("$@")
    [ ${#wanted[@]} -gt 0 ] || wanted=("${emberglass_build_packages[@]}")
    local missing=()
    local package
    for package in "${wanted[@]}"; do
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
