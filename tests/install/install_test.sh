#!/usr/bin/env bash
# The installed program: `cmake --install` into a scratch prefix, then what a user of the
# installed tree meets. The samples found beside the program (also after the whole prefix has
# moved), the man pages, bash completion and the desktop entry.
# Run as: install_test.sh BUILD_DIRECTORY
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr/local >"$scratch/install.log" ||
    { cat "$scratch/install.log"; exit 1; }
prefix="$scratch/root/usr/local"
for file in bin/emberglass bin/v10tool share/emberglass/torus.v10 share/emberglass/cube.v10 \
    share/emberglass/sphere.v10 share/emberglass/fire2.pal share/applications/emberglass.desktop \
    share/bash-completion/completions/emberglass share/bash-completion/completions/v10tool \
    share/man/man6/emberglass.6.gz share/man/man1/v10tool.1.gz share/icons/hicolor/64x64/apps/emberglass.png \
    share/doc/emberglass/copyright share/doc/emberglass/changelog.gz; do
    [ -e "$prefix/$file" ] || fail "not installed: $file"
done

# An installed program names nothing of the tree it was built in: it looks only in its own prefix.
source_tree=$(cd "$(dirname "$0")/../.." && pwd)
for program in emberglass v10tool; do
    if strings "$prefix/bin/$program" | grep -qF -e "$source_tree" -e "$(cd "$build" && pwd)"; then
        fail "the installed $program names the build tree: $(strings "$prefix/bin/$program" | grep -F "$source_tree" | head -3)"
    fi
done

# The prefix moved elsewhere as a whole: the program still finds its samples relative to itself.
# An object only the installed directory has shows that it is that directory that is used, not
# the source tree the program was built from.
mv "$scratch/root/usr/local" "$scratch/moved"
prefix="$scratch/moved"
"$prefix/bin/v10tool" make cube --edge=200 -o "$prefix/share/emberglass/installed-only.v10" >/dev/null
banner=$'Emberglass\ncoded by Quorvane / Velmarch'
mkdir "$scratch/elsewhere" && cd "$scratch/elsewhere"  # started where there are no objects
for object in torus.v10 installed-only.v10; do
    status=0
    out=$("$prefix/bin/emberglass" --samples --display headless --frames 3 "$object" </dev/null 2>"$scratch/err") ||
        status=$?
    [ "$status" -eq 0 ] || fail "--samples $object: exit status $status: $(cat "$scratch/err")"
    [[ $out == *"installed-only.v10"*"Enter the filename (filename.v10): $object"$'\n'"$banner" ]] ||
        fail "--samples $object: unexpected dialogue: [$out]"
done

# The man pages render, say what --help says, and name the samples' directory; v10tool's lists
# every command with its own options.
for page in man6/emberglass.6.gz man1/v10tool.1.gz; do
    text=$(MANWIDTH=80 man -l "$prefix/share/man/$page" 2>"$scratch/err") || fail "man -l $page: $(cat "$scratch/err")"
    [[ $text == *NAME*SYNOPSIS*OPTIONS*FILES*share/emberglass*"SEE ALSO"* ]] ||
        fail "man -l $page: no NAME, SYNOPSIS, OPTIONS, FILES naming share/emberglass and SEE ALSO: [$text]"
done
[[ $(man -l "$prefix/share/man/man6/emberglass.6.gz" 2>/dev/null) == *--samples* ]] ||
    fail "the man page of emberglass does not describe --samples"
v10tool_page=$(MANWIDTH=200 man -l "$prefix/share/man/man1/v10tool.1.gz" 2>/dev/null)
for part in "v10tool info" "v10tool make" "v10tool export" "--edge=N" "--around=N" "-o, --output=FILE"; do
    [[ $v10tool_page == *"COMMANDS AND THEIR OPTIONS"*"$part"* ]] || fail "the man page of v10tool does not list $part"
done
if "$prefix/bin/v10tool" --help | grep -q '^  convert '; then
    [[ $v10tool_page == *"v10tool convert"*"--keep-origin"* ]] || fail "the man page of v10tool does not list convert"
fi

# Completion: registered for each program, and offering what the programs take.
completions="$prefix/share/bash-completion/completions"
bash -c "source '$completions/emberglass' && complete -p emberglass" >/dev/null || fail "no completion for emberglass"
bash -c "source '$completions/v10tool' && complete -p v10tool" >/dev/null || fail "no completion for v10tool"
complete_words() {  # completions file, function, current directory, then the words typed so far
    local file=$1 function=$2 directory=$3
    shift 3
    (cd "$directory" && bash -c "source '$file'
        COMP_WORDS=(\"\$@\"); COMP_CWORD=\$((\$# - 1))
        compopt() { :; }
        $function
        printf '%s\n' \"\${COMPREPLY[@]}\" | sort" _ "$@")
}
mkdir "$scratch/objects" && touch "$scratch/objects/knot.v10" "$scratch/objects/notes.txt"
[ "$(complete_words "$completions/emberglass" _emberglass "$scratch" emberglass --disp)" = "--display=" ] ||
    fail "emberglass --disp does not complete to --display="
[ "$(complete_words "$completions/emberglass" _emberglass "$scratch" emberglass --display t)" = "terminal" ] ||
    fail "emberglass --display t does not complete to terminal"
[ "$(complete_words "$completions/emberglass" _emberglass "$scratch/objects" emberglass "")" = "knot.v10" ] ||
    fail "emberglass does not offer the .v10 files (and only those) for the object"
[ "$(complete_words "$completions/v10tool" _v10tool "$scratch" v10tool make c)" = $'cone\ncube\ncylinder' ] ||
    fail "v10tool make c does not offer the shapes"

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/emberglass.desktop" || fail "the desktop entry is not valid"
fi
grep -qx 'Exec=emberglass --samples' "$prefix/share/applications/emberglass.desktop" || fail "the desktop entry's Exec"
grep -qx 'Terminal=true' "$prefix/share/applications/emberglass.desktop" || fail "the desktop entry's Terminal"
grep -qx 'Icon=emberglass' "$prefix/share/applications/emberglass.desktop" || fail "the desktop entry's Icon"
[ "$(head -c 24 "$prefix/share/icons/hicolor/64x64/apps/emberglass.png" | od -An -tx1 | tr -d ' \n')" = \
    89504e470d0a1a0a0000000d494844520000004000000040 ] || fail "the icon is not a 64x64 PNG"
zcat "$prefix/share/doc/emberglass/changelog.gz" | head -1 | grep -q "^emberglass ($("$prefix/bin/v10tool" --version | cut -d' ' -f2)) " ||
    fail "the changelog's first entry is not of this version"

[ "$failures" -eq 0 ] || exit 1
echo "installed tree checked"
