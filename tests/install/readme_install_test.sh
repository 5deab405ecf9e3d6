#!/usr/bin/env bash
# The README's order on a tree that has never been built: its first command's build
# (scripts/demo, told to stop before the demo runs), then its install and package lines as
# written. What is installed is what the package holds. The package is left as WORK/emberglass.deb
# for the lintian test.
# Run as: readme_install_test.sh SOURCE_TREE WORK
set -euo pipefail
source_tree=$1
work=$2
rm -rf "$work" && mkdir -p "$work/tree" "$work/home"
log="$work/log"

# A copy of the tree as a clone has it (no build directory, nothing ignored), with the changes
# not yet committed.
if git -C "$source_tree" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$source_tree" ls-files -z --cached --others --exclude-standard |
        tar -C "$source_tree" --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -C "$work/tree" -xf -
else
    tar -C "$source_tree" --exclude=./build --exclude=./.git --exclude=node_modules -cf - . | tar -C "$work/tree" -xf -
fi
[ ! -e "$work/tree/build" ] || { echo "the copy of the tree has a build directory"; exit 1; }
cd "$work/tree"

# A share of the machine for the build, as the other tests run beside it.
export CMAKE_BUILD_PARALLEL_LEVEL=4 HOME="$work/home"
step() {  # what the README says, then the command
    echo "$1"
    shift
    "$@" >"$log" 2>&1 || { cat "$log"; echo "FAILED: $*"; exit 1; }
}
step "scripts/demo (the build)" env EMBERGLASS_BUILD_ONLY=1 scripts/demo
step "cmake --install build/release --prefix ~/.local" cmake --install build/release --prefix ~/.local
step "(cd build/release && cpack -G DEB)" bash -c 'cd build/release && cpack -G DEB'

packages=(build/release/emberglass_*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || { echo "FAILED: cpack made no one emberglass_*.deb: ${packages[*]}"; exit 1; }
cp "${packages[0]}" "$work/emberglass.deb"

# The same files below ~/.local as below /usr in the package.
(cd "$HOME/.local" && find . -type f -o -type l | sort) >"$work/installed"
dpkg-deb -c "$work/emberglass.deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/|./|' | sort >"$work/packaged"
diff -u "$work/installed" "$work/packaged" || { echo "FAILED: the package does not hold what is installed"; exit 1; }
for file in bin/emberglass bin/v10tool share/man/man6/emberglass.6.gz share/man/man1/v10tool.1.gz \
    share/doc/emberglass/copyright share/doc/emberglass/changelog.gz share/icons/hicolor/64x64/apps/emberglass.png; do
    grep -qx "./$file" "$work/installed" || { echo "FAILED: not installed: $file"; exit 1; }
done
"$HOME/.local/bin/emberglass" --samples --display headless --frames 2 torus.v10 </dev/null >"$log" 2>&1 ||
    { cat "$log"; echo "FAILED: the installed demo does not run on its samples"; exit 1; }
rm -rf "$work/tree" "$work/home"  # the package stays for the lintian test
echo "the README's build, install and package lines work on a fresh tree"
