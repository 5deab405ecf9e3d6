#!/usr/bin/env python3
"""What the terminal display sends while the torus turns: the demo on a pseudo-terminal of
160x50 cells (or as given), read as fast as it writes, counting the bytes and the refreshes
(each wrapped in synchronized output) over a span that starts after the fade.

    bench/terminal_bytes.py [--binary PATH] [--colours direct|256] [--columns N] [--rows N]
                            [--settle S] [--span S] [--limit BYTES_PER_SECOND]

--limit reads the terminal no faster than that, as a slow network link would, and also reports
how long the program takes to end after Escape.
"""
import argparse
import os
import pty
import select
import shutil
import struct
import tempfile
import termios
import fcntl
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
parser = argparse.ArgumentParser()
parser.add_argument("--binary", default=os.path.join(root, "build/release/src/emberglass"))
parser.add_argument("--colours", choices=["direct", "256"], default="direct")
parser.add_argument("--columns", type=int, default=160)
parser.add_argument("--rows", type=int, default=50)
parser.add_argument("--settle", type=float, default=4.0)
parser.add_argument("--span", type=float, default=5.0)
parser.add_argument("--limit", type=float, default=0.0)
arguments = parser.parse_args()

work = tempfile.mkdtemp()
for name in ("torus.v10", "fire2.pal"):
    shutil.copy(os.path.join(root, "assets", name), work)
environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm-256color"}
if arguments.colours == "direct":
    environment["COLORTERM"] = "truecolor"

pid, master = pty.fork()
if pid == 0:
    os.chdir(work)
    os.execve(arguments.binary, [arguments.binary, "--display", "terminal"], environment)
fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", arguments.rows, arguments.columns, 0, 0))

start_marker = b"\x1b[?2026h"
seen = b""
answered = False
picture_since = None
counted_bytes = 0
counted_draws = 0
tail = b""
chunk = 4096 if arguments.limit == 0 else max(1, int(arguments.limit / 100))
period = 0 if arguments.limit == 0 else chunk / arguments.limit
next_read = time.monotonic()
while True:
    now = time.monotonic()
    if picture_since is not None and now >= picture_since + arguments.settle + arguments.span:
        break
    if period:
        time.sleep(max(0.0, next_read - now))
        next_read = max(next_read + period, time.monotonic() - 0.05)
    ready, _, _ = select.select([master], [], [], 0.5)
    if not ready:
        continue
    try:
        data = os.read(master, chunk)
    except OSError:
        break
    if not answered:
        seen += data
        if b"(filename.v10): " in seen:
            os.write(master, b"torus.v10\n")
            answered = True
        continue
    if picture_since is None and b"\x1b[?1049h" in (tail + data):
        picture_since = time.monotonic()
    now = time.monotonic()
    if picture_since is not None and now >= picture_since + arguments.settle:
        counted_bytes += len(data)
        counted_draws += (tail + data).count(start_marker)
    tail = data[-len(start_marker) + 1:]

span = arguments.span
print(f"{arguments.columns}x{arguments.rows} {arguments.colours}: {counted_bytes} bytes in {counted_draws} draws "
      f"over {span:g} s: {counted_bytes / max(counted_draws, 1):.0f} bytes per draw, "
      f"{counted_draws / span:.1f} draws/s, {counted_bytes / span / 1000:.0f} KB/s")

# Escape, then read (at the same rate) until the program ends.
os.write(master, b"\x1b")
escaped = time.monotonic()
ended = None
while time.monotonic() - escaped < 20:
    finished, _ = os.waitpid(pid, os.WNOHANG)
    if finished:
        ended = time.monotonic() - escaped
        break
    if period:
        time.sleep(period)
    ready, _, _ = select.select([master], [], [], 0.05)
    if ready:
        try:
            os.read(master, chunk)
        except OSError:
            pass
if ended is None:
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    print("did not end within 20 s of Escape")
else:
    print(f"ended {ended:.2f} s after Escape")
shutil.rmtree(work)
