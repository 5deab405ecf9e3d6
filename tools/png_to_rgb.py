#!/usr/bin/env python3
"""Turns an indexed frame dumped by --dump-frames into an ordinary RGB PNG, optionally
enlarged by a whole factor (nearest neighbour) and at the 4:3 shape of a monitor by repeated rows
(--stretch: picture row r shows row r * 5 / (6 * scale), as --record-stretch). Standard library
only.

    tools/png_to_rgb.py frame-00120.png docs/torus.png --scale 2 --stretch
"""
import argparse
import struct
import sys
import zlib


def read_chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    offset = 8
    while offset < len(data):
        (length,) = struct.unpack(">I", data[offset:offset + 4])
        kind = data[offset + 4:offset + 8]
        yield kind, data[offset + 8:offset + 8 + length]
        offset += 12 + length


def unfilter(raw, width, height):
    """Rows of one byte per pixel, PNG filters undone."""
    rows, previous, stride = [], bytearray(width), width + 1
    for y in range(height):
        kind, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for x in range(width):
            left = line[x - 1] if x else 0
            up = previous[x]
            corner = previous[x - 1] if x else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(line)
        previous = line
    return rows


def indexed_picture(path):
    """(width, height, palette, rows of indexes) of an 8-bit indexed PNG."""
    with open(path, "rb") as f:
        chunks = list(read_chunks(f.read()))
    header = next(body for kind, body in chunks if kind == b"IHDR")
    width, height, depth, colour = struct.unpack(">IIBB", header[:10])
    if depth != 8 or colour != 3:
        raise ValueError("%s: not an 8-bit indexed PNG" % path)
    palette = next(body for kind, body in chunks if kind == b"PLTE")
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    if all(raw[y * (width + 1)] == 0 for y in range(height)):  # no row filtered: the bytes as they are
        rows = [raw[y * (width + 1) + 1:(y + 1) * (width + 1)] for y in range(height)]
    else:
        rows = [bytes(row) for row in unfilter(raw, width, height)]
    return width, height, palette, rows


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source")
    parser.add_argument("target")
    parser.add_argument("--scale", type=int, default=1)
    parser.add_argument("--stretch", action="store_true", help="4:3 by repeated rows")
    args = parser.parse_args()

    try:
        width, height, palette, pixels = indexed_picture(args.source)
    except ValueError as problem:
        sys.exit("png_to_rgb.py: %s" % problem)

    rows = [b"\x00" + b"".join(palette[3 * i:3 * i + 3] * args.scale for i in line) for line in pixels]
    out_height = height * 6 * args.scale // 5 if args.stretch else height * args.scale
    out = bytearray()
    for r in range(out_height):
        out += rows[r * 5 // (6 * args.scale) if args.stretch else r // args.scale]
    with open(args.target, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width * args.scale, out_height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(out), 9)))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
