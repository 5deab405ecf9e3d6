#!/usr/bin/env bash
# How much processor time the window costs: the demo in a 1280x960 window on a virtual screen
# of its own (Xvfb, 1600x1200 at depth 24, so Mesa's software OpenGL where SDL chooses OpenGL),
# with the torus turning. Prints the program's user and system time over a measured span that
# starts after the fade, as a share of one core. Options for the demo may follow the two
# arguments (e.g. --inside, to measure the inside view open).
#   bench/window_cpu.sh [EMBERGLASS_BINARY] [SECONDS] [OPTION...]
#   (default build/release/src/emberglass, 10)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
binary=$(realpath "${1:-$root/build/release/src/emberglass}")
span=${2:-10}
shift $(($# < 2 ? $# : 2))
settle=5  # the fade and the window's start are over by then

display_number=$((90 + RANDOM % 100))
Xvfb ":$display_number" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
work=$(mktemp -d)
cleanup() {
    [ -n "${demo:-}" ] && kill "$demo" 2>/dev/null || true
    kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cp "$root"/assets/torus.v10 "$root"/assets/fire2.pal "$work"/
sleep 1

cd "$work"
# The prompt is answered; the demo then runs until it is killed.
(sleep 0.5; echo torus.v10; sleep $((settle + span + 5))) |
    DISPLAY=":$display_number" "$binary" --display sdl "$@" >/dev/null 2>"$work/stderr" &
sleep 0.2
demo=$(pgrep -n -f "^$binary --display sdl")

ticks() { awk '{print $14 + $15}' "/proc/$demo/stat"; }
sleep "$settle"
before=$(ticks)
sleep "$span"
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$span" \
    'BEGIN { printf "%.2f s of processor time in %d s: %.1f%% of one core\n", t / hz, s, 100 * t / hz / s }'
