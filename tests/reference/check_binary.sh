#!/bin/sh
# Compares the frames of an emberglass binary with those of reference.py, frame by frame and
# byte by byte, for the shipped objects and the hostile ones of make_objects.py.
#
#   tests/reference/check_binary.sh path/to/emberglass [frames] [object.v10 ...]
#
# frames defaults to 100; without objects, every object of assets/ and of make_objects.py is
# checked. The program runs once for each lane set this processor has, as /proc/cpuinfo tells
# (EMBERGLASS_CHECK_LANES="sse2 avx2" names others), with EMBERGLASS_LANES set to it. Exit status
# 0 when every frame matches (and both sides refuse the same objects), 1 on any mismatch.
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

lanes=${EMBERGLASS_CHECK_LANES:-}
if [ -z "$lanes" ]; then
    lanes=portable
    if [ "$(uname -m)" = x86_64 ]; then
        lanes="$lanes sse2"
        grep -qw avx2 /proc/cpuinfo && lanes="$lanes avx2"
        grep -qw avx512f /proc/cpuinfo && grep -qw avx512bw /proc/cpuinfo && lanes="$lanes avx512"
    fi
fi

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
    python3 "$here/reference.py" "$work/$name" "$work/fire2.pal" "$frames" "$work/reference-$name" \
        2> "$work/reference-$name.log"
    reference_status=$?
    for lane in $lanes; do
        program="program-$lane-$name"
        (cd "$work" && echo "$name" | EMBERGLASS_LANES=$lane "$binary" --display headless --frames "$frames" \
            --dump-frames "$program" > "$program.log" 2>&1)
        program_status=$?
        if [ $program_status -ne 0 ] || [ $reference_status -ne 0 ]; then
            if [ $program_status -ne 0 ] && [ $reference_status -ne 0 ]; then
                result="refused by both (program: $(tail -n 1 "$work/$program.log"))"
            else
                result="MISMATCH: program exit status $program_status, reference exit status $reference_status"
                tail -n 1 "$work/$program.log" "$work/reference-$name.log"
                status=1
            fi
        elif result=$(python3 "$here/compare.py" "$work/$program" "$work/reference-$name" "$frames"); then
            :
        else
            result="MISMATCH: $result"
            status=1
        fi
        rm -rf "${work:?}/$program"
        printf '%-22s %-8s %s\n' "$name" "$lane" "$result"
    done
    cat "$work/reference-$name.log" >&2
    end=$(date +%s.%N)
    printf '%-22s %.1f s\n' "$name" "$(echo "$end - $start" | bc)"
done
exit $status
