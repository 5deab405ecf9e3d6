#!/usr/bin/env python3
"""Times the program against bench/literal/literal.c, the frame loop written down plainly in C.

    bench/literal.py [--binary PATH] [--frames N] [--pairs N] [--lanes SET,...] [OBJECT.v10 ...]

Builds literal.c with `cc -O2`, checks that it and the program end on the same screen after 300
frames of each object, then alternates runs of the two (`--display headless --fps 0 --frames N`
for the program) and prints the processor time (user + system) a frame of each and the median of
the per-pair ratios (above 1: the program is faster). Objects default to the shipped ones. With
--lanes the program runs once for each lane set named (EMBERGLASS_LANES), a row each.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tools"))
from png_to_rgb import indexed_picture  # noqa: E402


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def cpu_of(command, cwd, stdin=b"", env=None):
    start = children_cpu()
    subprocess.run(command, cwd=cwd, input=stdin, stdout=subprocess.DEVNULL, check=True, env=env)
    return children_cpu() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--binary", default=str(ROOT / "build/release/src/emberglass"))
    parser.add_argument("--frames", type=int, default=20000)
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--lanes", help="lane sets to run the program with, comma-separated (default: its own choice)")
    parser.add_argument("objects", nargs="*")
    args = parser.parse_args()
    objects = [Path(o).resolve() for o in args.objects] or sorted((ROOT / "assets").glob("*.v10"))

    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        literal = scratch / "literal"
        subprocess.run([os.environ.get("CC", "cc"), "-O2", "-o", str(literal), str(ROOT / "bench/literal/literal.c"),
                        "-lm"], check=True)
        shutil.copy(ROOT / "assets/fire2.pal", scratch)
        lane_sets = args.lanes.split(",") if args.lanes else [None]
        print("%-14s %-9s %12s %12s %8s" % ("µs a frame", "lanes", "literal", "program", "ratio"))
        for source in objects:
            name = source.name
            shutil.copy(source, scratch / name)
            last = subprocess.run([str(literal), name, "300"], cwd=scratch, capture_output=True, check=True).stdout
            for lanes in lane_sets:
                environment = dict(os.environ)
                if lanes:
                    environment["EMBERGLASS_LANES"] = lanes
                subprocess.run([args.binary, "--display", "headless", "--fps", "0", "--frames", "300", "--dump-frames",
                                "frames", name], cwd=scratch, stdout=subprocess.DEVNULL, check=True, env=environment)
                if b"".join(indexed_picture(scratch / "frames/frame-00300.png")[3]) != last:
                    sys.exit("%s: the program's frame 300 is not the literal computation's" % name)
                shutil.rmtree(scratch / "frames")
                times = [[], []]
                for _ in range(args.pairs):
                    times[0].append(cpu_of([str(literal), name, str(args.frames)], scratch) / args.frames * 1e6)
                    times[1].append(cpu_of([args.binary, "--display", "headless", "--fps", "0", "--frames",
                                            str(args.frames), name], scratch, env=environment) / args.frames * 1e6)
                ratio = statistics.median(a / b for a, b in zip(times[0], times[1]))
                print("%-14s %-9s %12.2f %12.2f %7.2fx" % (name, lanes or "widest", statistics.median(times[0]),
                                                          statistics.median(times[1]), ratio), flush=True)

if __name__ == "__main__":
    main()
