#!/usr/bin/env bash
# What the file outputs cost a frame: whole unpaced runs of the torus on the headless display
# with --record and with --dump-frames, less the same run without them, divided by the frames.
# Each run is repeated and the fastest taken, for wall time and for user + system time apiece.
#   bench/outputs.sh [EMBERGLASS_BINARY] [FRAMES] [REPEATS]   (default build/release/src/emberglass, 2000, 5)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
binary=$(realpath "${1:-$root/build/release/src/emberglass}")
frames=${2:-2000}
repeats=${3:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/assets/torus.v10 "$root"/assets/fire2.pal "$work"/
cd "$work"

# Prints "wall cpu" in seconds, the least of each over the repeats.
best_of() {
    local wall_best="" cpu_best="" wall cpu
    for _ in $(seq "$repeats"); do
        rm -rf frames clip.gif
        read -r wall cpu < <(
            /usr/bin/time -f "%e %U %S" "$binary" --display headless --fps 0 --frames "$frames" \
                "$@" torus.v10 2>&1 >/dev/null | tail -n 1 | awk '{print $1, $2 + $3}')
        wall_best=$(awk -v a="$wall" -v b="${wall_best:-$wall}" 'BEGIN { print (a < b ? a : b) }')
        cpu_best=$(awk -v a="$cpu" -v b="${cpu_best:-$cpu}" 'BEGIN { print (a < b ? a : b) }')
    done
    echo "$wall_best $cpu_best"
}

read -r base_wall base_cpu < <(best_of)
printf "%-14s %8.2f s wall %8.2f s user+sys\n" "plain run" "$base_wall" "$base_cpu"
for output in "--record clip.gif" "--dump-frames frames"; do
    # shellcheck disable=SC2086  # the option and its value are two words
    read -r wall cpu < <(best_of $output)
    awk -v name="${output%% *}" -v w="$wall" -v c="$cpu" -v bw="$base_wall" -v bc="$base_cpu" -v n="$frames" \
        'BEGIN { printf "%-14s %8.2f s wall %8.2f s user+sys: %4.0f us wall, %4.0f us user+sys a frame\n",
                 name, w, c, (w - bw) / n * 1e6, (c - bc) / n * 1e6 }'
done
