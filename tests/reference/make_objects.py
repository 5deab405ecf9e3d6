#!/usr/bin/env python3
"""Writes hostile .v10 objects for comparing the program with reference.py: each one within the
limits that the loader accepts (600 vertices, 300 faces, 20 corners, x² + y² + z² <= 1048320)
unless its name says otherwise, but far from the friendly shapes of assets/.

    tests/reference/make_objects.py OUTDIR

The same objects every time (fixed seeds). Standard library only.
"""
import math
import os
import random
import struct
import sys

LIMIT = 1048320  # the largest x² + y² + z² that the loader accepts


def encode(vertices, faces, vertex_count=None, face_count=None):
    words = [len(vertices) if vertex_count is None else vertex_count]
    for v in vertices:
        words += v
    words.append(len(faces) if face_count is None else face_count)
    for corners in faces:
        words += [len(corners)] + list(corners) + [0x1234]
    return struct.pack("<%dh" % len(words), *words)


def inside(x, y, z):
    return x * x + y * y + z * z <= LIMIT


def cloud():
    """600 random vertices filling the whole ball, 300 random faces of 3 to 20 corners: concave,
    crossing, overlapping fans with vertex normals from unrelated faces."""
    rng = random.Random(1)
    vertices = []
    while len(vertices) < 600:
        v = [rng.randint(-1023, 1023) for _ in range(3)]
        if inside(*v):
            vertices.append(v)
    faces = [[rng.randrange(600) for _ in range(rng.randint(3, 20))] for _ in range(300)]
    return encode(vertices, faces)


def near_limit():
    """Vertices on the outermost shell the loader accepts: at some angles they come within a
    fraction of a unit of the viewer and project far outside the screen."""
    rng = random.Random(2)
    vertices = []
    while len(vertices) < 400:
        d = [rng.gauss(0, 1) for _ in range(3)]
        n = math.sqrt(sum(c * c for c in d))
        v = [int(round(c / n * 1023.87)) for c in d]
        # push outward one unit at a time while the loader still accepts the vertex
        while True:
            bigger = [c + (1 if c > 0 else -1 if c < 0 else 0) for c in v]
            axis = max(range(3), key=lambda i: abs(v[i]))
            trial = list(v)
            trial[axis] = bigger[axis]
            if not inside(*trial):
                break
            v = trial
        if inside(*v):
            vertices.append(v)
    # the six points straight along the axes, and ones exactly on the limit
    vertices += [[1023, 0, 0], [-1023, 0, 0], [0, 1023, 0], [0, -1023, 0], [0, 0, 1023], [0, 0, -1023]]
    vertices += [[1008, 176, 16], [-1008, -176, -16]]  # 1016064 + 30976 + 256 = 1047296
    faces = []
    for _ in range(300):
        n = rng.choice([3, 3, 3, 4, 5, 8])
        faces.append([rng.randrange(len(vertices)) for _ in range(n)])
    return encode(vertices, faces)


def flat_grid():
    """A flat square grid of quads facing the viewer at the start: every face has the same depth
    key at angle 0 and many share keys later. Two faces are listed twice, the second time from
    another first corner, so that equal keys meet on the same pixels."""
    size, step = 16, 40
    vertices = [[(i - size // 2) * step, 100, (j - size // 2) * step]
                for j in range(size + 1) for i in range(size + 1)]
    faces = []
    for j in range(size):
        for i in range(size):
            a = j * (size + 1) + i
            b, c, d = a + 1, a + size + 2, a + size + 1
            # (P1 - P0) x (P2 - P0) along +y, toward the viewer at angle 0
            faces.append([a, d, c, b])
    faces = faces[:298]
    faces.append([faces[100][1], faces[100][2], faces[100][3], faces[100][0]])
    faces.append([faces[200][2], faces[200][3], faces[200][0], faces[200][1]])
    return encode(vertices, faces)


def big_quad():
    """One quad close to the viewer, far larger than the screen, seen from both sides."""
    vertices = [[-450, 800, -450], [450, 800, -450], [450, 800, 450], [-450, 800, 450]]
    faces = [[0, 3, 2, 1], [0, 1, 2, 3]]
    return encode(vertices, faces)


def short_faces():
    """A cube with faces of 0, 1 and 2 corners between its six proper faces; the short ones name
    vertices of the cube, so their place in the normal sums matters."""
    s = 200
    vertices = [[x, y, z] for z in (-s, s) for y in (-s, s) for x in (-s, s)]
    proper = [[0, 2, 3, 1], [4, 5, 7, 6], [0, 1, 5, 4], [2, 6, 7, 3], [0, 4, 6, 2], [1, 3, 7, 5]]
    faces = []
    for k, face in enumerate(proper):
        faces.append(face)
        faces.append([k + 1] * (k % 3))
    faces.append([])
    faces.append([7, 1])
    return encode(vertices, faces)


def empty():
    return encode([], [])


def negative_counts():
    """A vertex count of -3 (no vertices follow) and a face count of -1 (no faces follow)."""
    return struct.pack("<hh", -3, -1)


OBJECTS = {
    "cloud.v10": cloud,
    "near-limit.v10": near_limit,
    "flat-grid.v10": flat_grid,
    "big-quad.v10": big_quad,
    "short-faces.v10": short_faces,
    "empty.v10": empty,
    "negative-counts.v10": negative_counts,
}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_objects.py OUTDIR")
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, make in OBJECTS.items():
        with open(os.path.join(sys.argv[1], name), "wb") as f:
            f.write(make())
    print(" ".join(OBJECTS))


if __name__ == "__main__":
    main()
