#!/bin/sh
# Compares the frames of an emberglass binary with those of reference.py, frame by frame and
# byte by byte, for the shipped objects and the hostile ones of make_objects.py.
#
#   tests/reference/check_binary.sh path/to/emberglass [frames] [object.v10 ...]
#
# frames defaults to 100; without objects, every object of assets/ and of make_objects.py is
# checked. Exit status 0 when every frame matches (and both sides refuse the same objects),
# 1 on the first mismatch of any object.
set -u
if [ $# -lt 1 ]; then
    echo "usage: $0 path/to/emberglass [frames] [object.v10 ...]" >&2
    exit 2
fi
binary=$(realpath "$1")
frames=${2:-100}
[ $# -ge 2 ] && shift 2 || shift 1
here=$(cd "$(dirname "$0")" && pwd)
assets="$here/../../assets"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$assets/fire2.pal" "$work/"
if [ $# -eq 0 ]; then
    cp "$assets"/*.v10 "$work/"
    python3 "$here/make_objects.py" "$work" > /dev/null || exit 1
    set -- "$work"/*.v10
else
    for object in "$@"; do cp "$object" "$work/"; done
fi

status=0
for object in "$@"; do
    name=$(basename "$object")
    start=$(date +%s.%N)
    (cd "$work" && echo "$name" | "$binary" --display headless --frames "$frames" --dump-frames "program-$name" \
        > "program-$name.log" 2>&1)
    program_status=$?
    python3 "$here/reference.py" "$work/$name" "$work/fire2.pal" "$frames" "$work/reference-$name" \
        2> "$work/reference-$name.log"
    reference_status=$?
    if [ $program_status -ne 0 ] || [ $reference_status -ne 0 ]; then
        if [ $program_status -ne 0 ] && [ $reference_status -ne 0 ]; then
            result="refused by both (program: $(tail -n 1 "$work/program-$name.log"))"
        else
            result="MISMATCH: program exit status $program_status, reference exit status $reference_status"
            tail -n 1 "$work/program-$name.log" "$work/reference-$name.log"
            status=1
        fi
    elif result=$(python3 "$here/compare.py" "$work/program-$name" "$work/reference-$name" "$frames"); then
        :
    else
        result="MISMATCH: $result"
        status=1
    fi
    cat "$work/reference-$name.log" >&2
    end=$(date +%s.%N)
    printf '%-22s %s (%.1f s)\n' "$name" "$result" "$(echo "$end - $start" | bc)"
done
exit $status
