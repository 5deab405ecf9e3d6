#!/usr/bin/env python3
"""Compares the frames dumped by emberglass --dump-frames (DIR/frame-NNNNN.png, 8-bit indexed)
with those of reference.py (DIR/frame-NNNNN.raw: 64000 palette indexes, then 768 bytes of 6-bit
DAC palette), pixel by pixel and palette entry by palette entry.

    tests/reference/compare.py PROGRAM_DIR REFERENCE_DIR FRAMES

Frames 0..FRAMES must exist on both sides. Pixels that reference.py lists in frame-NNNNN.tie (their
colour depends on the free painting order of faces with equal depth keys) are not compared; their
number is reported. Prints the first mismatching frame and pixel and exits with status 1 on any
difference. Standard library only.
"""
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 320, 200


def read_png(path):
    """Pixels (64000 bytes) and palette (768 bytes, 8-bit components) of an indexed PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG file" % path)
    offset, header, palette, compressed = 8, None, b"", bytearray()
    while offset < len(data):
        (length,) = struct.unpack(">I", data[offset:offset + 4])
        kind, body = data[offset + 4:offset + 8], data[offset + 8:offset + 8 + length]
        if zlib.crc32(kind + body) & 0xFFFFFFFF != struct.unpack(">I", data[offset + 8 + length:offset + 12 + length])[0]:
            raise ValueError("%s: bad CRC in chunk %r" % (path, kind))
        if kind == b"IHDR":
            header = body
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            compressed += body
        offset += 12 + length
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", header)
    if (width, height, depth, colour, interlace) != (WIDTH, HEIGHT, 8, 3, 0):
        raise ValueError("%s: expected a 320x200 8-bit indexed PNG, not interlaced" % path)
    if len(palette) != 768:
        raise ValueError("%s: palette of %d bytes, expected 768" % (path, len(palette)))
    raw = zlib.decompress(bytes(compressed))
    stride = WIDTH + 1
    if len(raw) != stride * HEIGHT:
        raise ValueError("%s: %d bytes of image data, expected %d" % (path, len(raw), stride * HEIGHT))
    pixels, previous = bytearray(), bytearray(WIDTH)
    for y in range(HEIGHT):
        kind, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        if kind == 1:
            for x in range(1, WIDTH):
                line[x] = (line[x] + line[x - 1]) & 0xFF
        elif kind == 2:
            for x in range(WIDTH):
                line[x] = (line[x] + previous[x]) & 0xFF
        elif kind == 3:
            for x in range(WIDTH):
                left = line[x - 1] if x else 0
                line[x] = (line[x] + (left + previous[x]) // 2) & 0xFF
        elif kind == 4:
            for x in range(WIDTH):
                left, up, corner = (line[x - 1] if x else 0), previous[x], (previous[x - 1] if x else 0)
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        elif kind != 0:
            raise ValueError("%s: unknown filter %d in row %d" % (path, kind, y))
        pixels += line
        previous = line
    return bytes(pixels), palette


def expand(dac):
    """6-bit DAC components as the dump writes them: (c << 2) | (c >> 4)."""
    return bytes(((c << 2) | (c >> 4)) & 0xFF for c in dac)


def compare(program_dir, reference_dir, frames):
    skipped = 0
    for n in range(frames + 1):
        name = "frame-%05d" % n
        program_png = os.path.join(program_dir, name + ".png")
        reference_raw = os.path.join(reference_dir, name + ".raw")
        for path in (program_png, reference_raw):
            if not os.path.exists(path):
                print("frame %d: %s is missing" % (n, path))
                return 1, skipped
        pixels, palette = read_png(program_png)
        with open(reference_raw, "rb") as f:
            raw = f.read()
        expected_pixels, expected_palette = raw[:WIDTH * HEIGHT], expand(raw[WIDTH * HEIGHT:])
        if palette != expected_palette:
            i = next(i for i in range(768) if palette[i] != expected_palette[i])
            print("frame %d: palette entry %d component %d is %d, the reference has %d"
                  % (n, i // 3, i % 3, palette[i], expected_palette[i]))
            return 1, skipped
        if pixels == expected_pixels:
            continue
        tie_path = os.path.join(reference_dir, name + ".tie")
        tie = open(tie_path, "rb").read() if os.path.exists(tie_path) else bytes(WIDTH * HEIGHT)
        differing = [p for p in range(WIDTH * HEIGHT) if pixels[p] != expected_pixels[p]]
        real = [p for p in differing if not tie[p]]
        skipped += len(differing) - len(real)
        if real:
            p = real[0]
            print("frame %d: pixel (x %d, y %d) is %d, the reference has %d; %d pixels differ in this frame"
                  " (%d more only where equal depth keys leave the order free)"
                  % (n, p % WIDTH, p // WIDTH, pixels[p], expected_pixels[p], len(real), len(differing) - len(real)))
            return 1, skipped
    return 0, skipped


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: compare.py PROGRAM_DIR REFERENCE_DIR FRAMES")
    status, skipped = compare(sys.argv[1], sys.argv[2], int(sys.argv[3]))
    if status == 0:
        note = "" if not skipped else "; %d pixels differ where equal depth keys leave the order free" % skipped
        print("frames 0..%s match%s" % (sys.argv[3], note))
    return status


if __name__ == "__main__":
    sys.exit(main())
