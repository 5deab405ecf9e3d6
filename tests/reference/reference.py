#!/usr/bin/env python3
"""A second, independent computation of the demo's frames, in plain Python, for comparison with
the C++ program byte for byte.

    tests/reference/reference.py OBJECT.v10 PALETTE.pal FRAMES OUTDIR

Writes OUTDIR/frame-NNNNN.raw for frame 0 (the still picture that is faded in) and for the
animated frames 1..FRAMES: the 64000 palette indexes of the screen, row by row, followed by the
768 bytes of the DAC palette (6-bit components) that the screen is shown with.

Where the picture depends on a free choice, the pixels concerned are listed instead of guessed:
OUTDIR/frame-NNNNN.tie holds 64000 bytes, 1 for a pixel whose final colour comes from two or more
faces with the same depth key (their painting order is free), 0 elsewhere; it is written only
for frames that have such pixels.

Exit status 1, with one line on standard error, for an object the demo refuses: a file that ends
early, more than 600 vertices, 300 faces or 20 corners in a face, a corner index outside the
vertices, a vertex farther out than x² + y² + z² = 1048320. Standard library only.

The triangles are painted nearest first, each pixel kept by the first one that reaches it, which
gives the painter's picture with far less work; --literal paints farthest first and overwrites,
exactly in the program's order, for checking that shortcut.
"""
import math
import os
import struct
import sys

MAX_VERTICES = 600
MAX_FACES = 300
MAX_CORNERS = 20
MAX_RADIUS_SQUARED = 1048320

CLIP_TOP, CLIP_BOTTOM, CLIP_LEFT, CLIP_RIGHT = 0, 199, 0, 319
WIDTH, HEIGHT = 320, 200
TEXTURE_SIZE = 128
# FireMap, FireWork and a zero row 128 after FireWork (read by the spread of row 126).
BLOCK_SIZE = 2 * TEXTURE_SIZE * TEXTURE_SIZE + TEXTURE_SIZE
HORIZONTAL_SCALE = 16777216  # 256.0 in 16.16
VERTICAL_SCALE = 13421772    # 204.79998779296875 in 16.16
MINUS_64 = -4194304          # -64.0 in 16.16
RESET_LEFT = [CLIP_RIGHT] * (CLIP_BOTTOM - CLIP_TOP + 1)   # left_x of a row that no edge reached
RESET_RIGHT = [CLIP_LEFT] * (CLIP_BOTTOM - CLIP_TOP + 1)

warnings = []


def warn(message):
    if len(warnings) < 50:
        warnings.append(message)


def s32(value):
    """The low 32 bits of value, read as a signed 32-bit integer."""
    return ((value + 0x80000000) & 0xFFFFFFFF) - 0x80000000


def fits32(value):
    return -0x80000000 <= value <= 0x7FFFFFFF


def div_trunc(a, b):
    """Integer division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def fixmul(a, b):
    return s32((a * b + 32768) >> 16)


def fixdiv(a, b):
    if b == 0:
        raise ZeroDivisionError("fixdiv by zero")
    q = div_trunc(a << 16, b)
    if not fits32(q):
        warn("fixdiv quotient %d does not fit in 32 bits" % q)
    return s32(q)


def div32(a, b):
    """Signed 32-bit division truncating toward zero, as the rasterizer's step divisions."""
    return s32(div_trunc(a, b))


def build_trig_tables():
    cos_table, sin_table = [], []
    for i in range(1024):
        a = i * 360.0 * 0.0009765625 * 3.14159265 / 180.0
        cos_table.append(int(math.cos(a) * 65536.0))
        sin_table.append(int(math.sin(a) * 65536.0))
    return cos_table, sin_table


CosTable, SinTable = build_trig_tables()


class Refused(Exception):
    pass


class Vertex:
    __slots__ = ("x", "y", "z", "tx", "ty", "tz", "nx", "ny", "nz", "rnx", "rny", "rnz", "sx", "sy", "depth")

    def __init__(self):
        for name in self.__slots__:
            setattr(self, name, 0)


class Face:
    __slots__ = ("corner_count", "corners", "depth_key", "nx", "ny", "nz")

    def __init__(self):
        self.corner_count = 0
        self.corners = [0] * MAX_CORNERS
        self.depth_key = 0
        self.nx = self.ny = self.nz = 0


def load_object(path):
    with open(path, "rb") as f:
        data = f.read()
    position = 0

    def word():
        nonlocal position
        if position + 2 > len(data):
            raise Refused("the file ends early")
        (value,) = struct.unpack_from("<h", data, position)
        position += 2
        return value

    vertex_count = word()
    if vertex_count > MAX_VERTICES:
        raise Refused("more than %d vertices" % MAX_VERTICES)
    vertices = [Vertex() for _ in range(MAX_VERTICES)]
    for i in range(max(vertex_count, 0)):
        x, y, z = word(), word(), word()
        if x * x + y * y + z * z > MAX_RADIUS_SQUARED:
            raise Refused("vertex %d lies too far out" % i)
        v = vertices[i]
        v.x, v.y, v.z = s32(x << 16), s32(y << 16), s32(z << 16)
    face_count = word()
    if face_count > MAX_FACES:
        raise Refused("more than %d faces" % MAX_FACES)
    faces = [Face() for _ in range(MAX_FACES)]
    for j in range(max(face_count, 0)):
        face = faces[j]
        face.corner_count = word()
        if face.corner_count > MAX_CORNERS:
            raise Refused("face %d has more than %d corners" % (j, MAX_CORNERS))
        for k in range(max(face.corner_count, 0)):
            index = word()
            if not 0 <= index < vertex_count:
                raise Refused("face %d names vertex %d" % (j, index))
            face.corners[k] = index
        word()  # trailing word, no meaning
    return vertex_count, vertices, face_count, faces


def unit_16_16(x, y, z):
    """A real vector as a 16.16 unit vector, each component truncated toward zero. A vector of
    length zero has no direction; it is stored as (0, 0, 0)."""
    length = math.sqrt(x * x + y * y + z * z)
    if length == 0.0:
        return 0, 0, 0
    return int(x / length * 65536.0), int(y / length * 65536.0), int(z / length * 65536.0)


def compute_normals(vertex_count, vertices, face_count, faces):
    to_real = 1.0 / 65536.0
    for j in range(max(face_count, 0)):
        face = faces[j]
        p0, p1, p2 = (vertices[face.corners[k]] for k in range(3))
        x0, y0, z0 = p0.x * to_real, p0.y * to_real, p0.z * to_real
        x1, y1, z1 = p1.x * to_real, p1.y * to_real, p1.z * to_real
        x2, y2, z2 = p2.x * to_real, p2.y * to_real, p2.z * to_real
        nx = (y0 - y1) * (z0 - z2) - (z0 - z1) * (y0 - y2)
        ny = (z0 - z1) * (x0 - x2) - (x0 - x1) * (z0 - z2)
        nz = (x0 - x1) * (y0 - y2) - (y0 - y1) * (x0 - x2)
        face.nx, face.ny, face.nz = unit_16_16(nx, ny, nz)
    sums = [[0.0, 0.0, 0.0, 0] for _ in range(max(vertex_count, 0))]
    for j in range(max(face_count, 0)):
        face = faces[j]
        for k in range(max(face.corner_count, 0)):
            s = sums[face.corners[k]]
            s[0] += face.nx * to_real
            s[1] += face.ny * to_real
            s[2] += face.nz * to_real
            s[3] += 1
    for i in range(max(vertex_count, 0)):
        sx, sy, sz, c = sums[i]
        if c > 0:
            sx, sy, sz = sx / c, sy / c, sz / c
        v = vertices[i]
        v.nx, v.ny, v.nz = unit_16_16(sx, sy, sz)


def turn(x, y, z, c1, s1, c2, s2, c3, s3):
    z1 = s32(fixmul(y, c1) - fixmul(z, s1))
    y1 = s32(fixmul(y, s1) + fixmul(z, c1))
    x2 = s32(fixmul(x, c2) - fixmul(z1, s2))
    z2 = s32(fixmul(x, s2) + fixmul(z1, c2))
    x3 = s32(fixmul(x2, c3) - fixmul(y1, s3))
    y3 = s32(fixmul(x2, s3) + fixmul(y1, c3))
    return x3, y3, z2


class Demo:
    def __init__(self, vertex_count, vertices, face_count, faces, literal=False):
        self.literal = literal
        self.vertex_count, self.vertices = vertex_count, vertices
        self.face_count, self.faces = face_count, faces
        self.angle_x = self.angle_y = self.angle_z = 0
        self.view_x, self.view_y, self.view_z = 0, 0, -1024
        self.frame_bounds = [200, 0, 320, 0]  # min_y, max_y, min_x, max_x
        self.dirty_rect = [0, 0, 0, 0]
        self.block = bytearray(BLOCK_SIZE)
        self.random_state = 1
        self.back = bytearray(WIDTH * HEIGHT)
        self.screen = bytearray(WIDTH * HEIGHT)
        # Which face painted each pixel of the back buffer last (-1: none since the restore), and
        # whether two faces of that face's depth key painted it.
        self.owner = [-1] * (WIDTH * HEIGHT)
        self.tie = bytearray(WIDTH * HEIGHT)
        self.screen_tie = bytearray(WIDTH * HEIGHT)
        self.left_x = [0] * HEIGHT
        self.left_u = [0] * HEIGHT
        self.left_v = [0] * HEIGHT
        self.right_x = [0] * HEIGHT
        self.right_u = [0] * HEIGHT
        self.right_v = [0] * HEIGHT

    # Geometry

    def transform_vertices(self):
        c1, s1 = CosTable[self.angle_x], SinTable[self.angle_x]
        c2, s2 = CosTable[self.angle_y], SinTable[self.angle_y]
        c3, s3 = CosTable[self.angle_z], SinTable[self.angle_z]
        min_y, max_y, min_x, max_x = 200, 0, 320, 0
        for i in range(max(self.vertex_count, 0)):
            v = self.vertices[i]
            v.tx, v.ty, v.tz = turn(v.x, v.y, v.z, c1, s1, c2, s2, c3, s3)
            den = s32((self.view_z << 16) + v.tz)
            if den >= 0:
                raise Refused("a vertex reaches the viewer (denominator %d)" % den)
            v.sx = (fixmul(fixdiv(s32((self.view_x << 16) + v.tx), den), HORIZONTAL_SCALE) >> 16) + 160
            v.sy = (fixmul(fixdiv(s32((self.view_y << 16) + v.ty), den), VERTICAL_SCALE) >> 16) + 100
            v.depth = den >> 16
            if v.sx < min_x:
                min_x = v.sx
            if v.sx > max_x:
                max_x = v.sx
            if v.sy < min_y:
                min_y = v.sy
            if v.sy > max_y:
                max_y = v.sy
        d = self.dirty_rect
        d[0], d[1], d[2], d[3] = min(d[0], min_y), max(d[1], max_y), min(d[2], min_x), max(d[3], max_x)
        self.frame_bounds = [max(min_y, CLIP_TOP), min(max_y, CLIP_BOTTOM),
                             max(min_x, CLIP_LEFT), min(max_x, CLIP_RIGHT)]

    def rotate_normals(self):
        c1, s1 = CosTable[self.angle_x], SinTable[self.angle_x]
        c2, s2 = CosTable[self.angle_y], SinTable[self.angle_y]
        c3, s3 = CosTable[self.angle_z], SinTable[self.angle_z]
        for i in range(max(self.vertex_count, 0)):
            v = self.vertices[i]
            v.rnx, v.rny, v.rnz = turn(v.nx, v.ny, v.nz, c1, s1, c2, s2, c3, s3)

    # Fire

    def rand(self):
        self.random_state = (self.random_state * 1103515245 + 12345) & 0xFFFFFFFF
        return (self.random_state >> 16) & 0x7FFF

    def update_fire(self):
        size = TEXTURE_SIZE * TEXTURE_SIZE
        block = self.block
        block[size:2 * size] = block[0:size]
        for _ in range(11):
            p = self.rand() % 124
            for row in (96, 95, 94):
                start = size + row * TEXTURE_SIZE + p
                block[start:start + 3] = b"\xff\xff\xff"
        work = bytes(block[size:])  # FireWork and the zero row 128 after it
        rows = [work[r * TEXTURE_SIZE:(r + 1) * TEXTURE_SIZE] for r in range(TEXTURE_SIZE + 1)]
        zero_row = bytes(TEXTURE_SIZE)
        for i in range(1, 127):
            a, b, c = rows[i], rows[i + 1], rows[i + 2]
            if a == zero_row and b == zero_row and c == zero_row:
                # FireMap row i is a copy of a, so it is zero and stays zero.
                continue
            line = bytes((a[j - 1] + a[j] + a[j + 1] + b[j - 1] + b[j + 1] + c[j - 1] + c[j] + c[j + 1]) >> 3
                         for j in range(1, 127))
            start = i * TEXTURE_SIZE + 1
            block[start:start + 126] = line

    # Rasterizer

    def scan_edge(self, xa, ya, xb, yb, ua, va, ub, vb):
        if ya > yb:
            xa, ya, ua, va, xb, yb, ub, vb = xb, yb, ub, vb, xa, ya, ua, va
        dy = yb - ya
        if dy == 0:
            return
        if not fits32((xb - xa) << 16):
            warn("edge x difference %d overflows its 16.16 step" % (xb - xa))
        xs = div32(s32((xb - xa) << 16), dy)
        us = div32(s32((ub - ua) << 16), dy)
        vs = div32(s32((vb - va) << 16), dy)
        # Rows above the clip window are walked without being recorded; the accumulators wrap
        # modulo 2^32 at every step, so k steps at once give the same values.
        first = max(ya, CLIP_TOP)
        k = first - ya
        x_acc = s32((xa << 16) + k * xs)
        u_acc = s32((ua << 16) + k * us)
        v_acc = s32((va << 16) + k * vs)
        left_x, left_u, left_v = self.left_x, self.left_u, self.left_v
        right_x, right_u, right_v = self.right_x, self.right_u, self.right_v
        for y in range(first, min(yb, CLIP_BOTTOM + 1)):
            x = x_acc >> 16
            if x < left_x[y]:
                left_x[y] = x
                left_u[y] = u_acc >> 16
                left_v[y] = v_acc >> 16
            if x > right_x[y]:
                right_x[y] = x
                right_u[y] = u_acc >> 16
                right_v[y] = v_acc >> 16
            x_acc, u_acc, v_acc = s32(x_acc + xs), s32(u_acc + us), s32(v_acc + vs)

    def draw_triangle(self, tri, paint, covered=None):
        """paint(row, left, count, u, v, du, dv) fills count pixels of the row from column left.
        Rows whose pixels are all marked in covered (one mask per row) are left out."""
        tu0, tv0, tu1, tv1, tu2, tv2, x0, y0, x1, y1, x2, y2 = tri
        self.left_x[CLIP_TOP:CLIP_BOTTOM + 1] = RESET_LEFT
        self.right_x[CLIP_TOP:CLIP_BOTTOM + 1] = RESET_RIGHT
        self.scan_edge(x0, y0, x1, y1, tu0, tv0, tu1, tv1)
        self.scan_edge(x1, y1, x2, y2, tu1, tv1, tu2, tv2)
        self.scan_edge(x2, y2, x0, y0, tu2, tv2, tu0, tv0)
        first = max(CLIP_TOP, min(CLIP_BOTTOM, y0, y1, y2))
        last = min(CLIP_BOTTOM, max(CLIP_TOP, y0, y1, y2))
        left_x, right_x = self.left_x, self.right_x
        left_u, left_v, right_u, right_v = self.left_u, self.left_v, self.right_u, self.right_v
        for r in range(first, last + 1):
            left, right = left_x[r], right_x[r]
            if left >= right:
                continue
            shown_left, shown_right = max(left, CLIP_LEFT), min(right, CLIP_RIGHT)
            if shown_right <= shown_left:
                continue
            if covered is not None and covered[r].find(0, shown_left, shown_right) < 0:
                continue
            width = right - left
            du = s32(div_trunc(s32((right_u[r] - left_u[r]) << 16), width))
            dv = s32(div_trunc(s32((right_v[r] - left_v[r]) << 16), width))
            u = s32(left_u[r] << 16)
            v = s32(left_v[r] << 16)
            if left < CLIP_LEFT:
                columns = s32((CLIP_LEFT - left) << 16)
                u = s32(u + fixmul(du, columns))
                v = s32(v + fixmul(dv, columns))
            count = shown_right - shown_left
            u_end, v_end = u + du * (count - 1), v + dv * (count - 1)
            if not (fits32(u_end) and fits32(v_end)):
                warn("texture accumulator leaves 32 bits in row %d" % r)
            paint(r, shown_left, count, u, v, du, dv)

    def texels(self, u, v, du, dv, start, stop):
        """The texels of span pixels start..stop - 1, counted from the span's first pixel."""
        texture = self.block
        u0, v0 = u + start * du, v + start * dv
        u1, v1 = u + (stop - 1) * du, v + (stop - 1) * dv
        if 0 <= u0 >> 16 <= 128 and 0 <= v0 >> 16 <= 128 and 0 <= u1 >> 16 <= 128 and 0 <= v1 >> 16 <= 128:
            return bytes(texture[((v + k * dv) >> 16) * 128 + ((u + k * du) >> 16)] for k in range(start, stop))
        warn("texel fetch outside the texture block")
        return bytes(texture[min(max(((v + k * dv) >> 16) * 128 + ((u + k * du) >> 16), 0), BLOCK_SIZE - 1)]
                     for k in range(start, stop))

    # Faces

    def render_frame(self):
        d = self.dirty_rect
        top, bottom = max(d[0], CLIP_TOP), min(d[1], CLIP_BOTTOM)
        left, right = max(d[2], CLIP_LEFT), min(d[3], CLIP_RIGHT)
        width = right - left + 1
        if top <= bottom and width > 0:
            for y in range(top, bottom + 1):
                o = y * WIDTH + left
                self.back[o:o + width] = bytes(width)
                self.owner[o:o + width] = [-1] * width
                self.tie[o:o + width] = bytes(width)
        self.draw_object()
        if top <= bottom and width > 0:
            for y in range(top, bottom + 1):
                o = y * WIDTH + left
                self.screen[o:o + width] = self.back[o:o + width]
                self.screen_tie[o:o + width] = self.tie[o:o + width]
        self.dirty_rect = list(self.frame_bounds)

    def visible_sorted_faces(self):
        vertices, faces = self.vertices, self.faces
        visible = []
        for f in range(max(self.face_count, 0)):
            face = faces[f]
            a, b, c = (vertices[face.corners[k]] for k in range(3))
            first, second = (b.sx - a.sx) * (c.sy - a.sy), (c.sx - a.sx) * (b.sy - a.sy)
            if not (fits32(first) and fits32(second) and fits32(first - second)):
                warn("visibility products of face %d leave 32 bits" % f)
            if first - second < 0:
                visible.append(f)
        keys = [0] * MAX_FACES
        for f in range(max(self.face_count, 0)):
            face = faces[f]
            lo, hi = 65535, -65536
            for k in range(max(face.corner_count, 0)):
                depth = vertices[face.corners[k]].depth
                if depth < lo:
                    lo = depth
                if depth > hi:
                    hi = depth
            face.depth_key = s32(2 * (lo + hi))
            keys[f] = face.depth_key
        visible.sort(key=lambda f: keys[f])
        return visible, keys

    def face_triangles(self, f):
        """The fan of face f, in painting order."""
        vertices, face = self.vertices, self.faces[f]
        for j in range(face.corner_count - 2):
            a = vertices[face.corners[0]]
            b = vertices[face.corners[j + 1]]
            c = vertices[face.corners[j + 2]]
            yield (environment(a.rnx), environment(a.rny), environment(b.rnx), environment(b.rny),
                   environment(c.rnx), environment(c.rny), a.sx, a.sy, b.sx, b.sy, c.sx, c.sy)

    def draw_object(self):
        visible, keys = self.visible_sorted_faces()
        if self.literal:
            self.draw_far_to_near(visible, keys)
        else:
            self.draw_near_to_far(visible, keys)

    def draw_far_to_near(self, visible, keys):
        """Painter's order exactly as the program paints: every triangle of every face, farthest
        first, each pixel overwritten by every later painter."""
        back, owner, tie = self.back, self.owner, self.tie
        shared = {}
        for f in visible:
            shared[keys[f]] = shared.get(keys[f], 0) + 1
        for f in visible:
            tracked = shared[keys[f]] > 1
            my_key = keys[f]

            def paint(r, left, count, u, v, du, dv):
                offset = r * WIDTH + left
                back[offset:offset + count] = self.texels(u, v, du, dv, 0, count)
                if not tracked:
                    owner[offset:offset + count] = [f] * count
                    tie[offset:offset + count] = bytes(count)
                    return
                for p in range(offset, offset + count):
                    previous = owner[p]
                    if previous < 0 or keys[previous] != my_key:
                        tie[p] = 0
                    elif previous != f:
                        tie[p] = 1
                    owner[p] = f

            for tri in self.face_triangles(f):
                self.draw_triangle(tri, paint)

    def draw_near_to_far(self, visible, keys):
        """The same picture, found from the other end: the triangles are visited in the reverse of
        the painting order and each pixel takes its colour from the first one that reaches it,
        which is the last one that would have painted it. Much less work where faces overlap."""
        back, owner, tie = self.back, self.owner, self.tie
        covered = [bytearray(WIDTH) for _ in range(HEIGHT)]
        shared = {}
        for f in visible:
            shared[keys[f]] = shared.get(keys[f], 0) + 1
        for f in reversed(visible):
            tracked = shared[keys[f]] > 1
            my_key = keys[f]

            def paint(r, left, count, u, v, du, dv):
                mask, row = covered[r], r * WIDTH
                stop_column = left + count
                if tracked:
                    # A pixel already taken by another face of the same key: which of the two
                    # paints last is free.
                    for p in range(row + left, row + stop_column):
                        previous = owner[p]
                        if previous >= 0 and previous != f and keys[previous] == my_key:
                            tie[p] = 1
                start = mask.find(0, left, stop_column)
                while start >= 0:
                    stop = mask.find(1, start, stop_column)
                    if stop < 0:
                        stop = stop_column
                    n = stop - start
                    back[row + start:row + stop] = self.texels(u, v, du, dv, start - left, stop - left)
                    owner[row + start:row + stop] = [f] * n
                    mask[start:stop] = b"\x01" * n
                    start = mask.find(0, stop, stop_column) if stop < stop_column else -1

            for tri in reversed(list(self.face_triangles(f))):
                self.draw_triangle(tri, paint, None if tracked else covered)

    def frame(self):
        self.transform_vertices()
        self.rotate_normals()
        self.update_fire()
        self.render_frame()

    def advance_angles(self):
        self.angle_x += 4
        if self.angle_x >= 1024:
            self.angle_x = 0
        self.angle_y += 6
        if self.angle_y >= 1024:
            self.angle_y = 0
        self.angle_z += 8
        if self.angle_z >= 1024:
            self.angle_z = 0


def environment(component):
    return (fixmul(component, MINUS_64) >> 16) + 64


def fade_in_last_step(target):
    """The palette that the 64th step of the fade-in writes: 8.8 accumulators in signed 16 bits."""
    accumulators = [0] * 768
    steps = [((v * 256) // 64) for v in target]
    output = bytearray(768)
    for _ in range(64):
        for c in range(768):
            a = ((accumulators[c] + steps[c] + 0x8000) & 0xFFFF) - 0x8000
            accumulators[c] = a
            output[c] = (a >> 8) & 0xFF
    return bytes(output)


def main():
    arguments = sys.argv[1:]
    literal = "--literal" in arguments
    if literal:
        arguments.remove("--literal")
    if len(arguments) != 4:
        sys.exit("usage: reference.py [--literal] OBJECT.v10 PALETTE.pal FRAMES OUTDIR")
    object_path, palette_path, frames, out_dir = arguments[0], arguments[1], int(arguments[2]), arguments[3]
    try:
        loaded = load_object(object_path)
    except Refused as refusal:
        print("reference: %s: refused: %s" % (object_path, refusal), file=sys.stderr)
        return 1
    with open(palette_path, "rb") as f:
        palette = bytearray(768)
        data = f.read(768)
        palette[:len(data)] = data
    dac = fade_in_last_step(palette)
    compute_normals(*loaded)
    demo = Demo(*loaded, literal=literal)
    os.makedirs(out_dir, exist_ok=True)

    def dump(n):
        with open(os.path.join(out_dir, "frame-%05d.raw" % n), "wb") as f:
            f.write(demo.screen)
            f.write(dac)
        tie_path = os.path.join(out_dir, "frame-%05d.tie" % n)
        if any(demo.screen_tie):
            with open(tie_path, "wb") as f:
                f.write(demo.screen_tie)
        elif os.path.exists(tie_path):
            os.remove(tie_path)

    try:
        demo.frame()
        dump(0)
        for n in range(1, frames + 1):
            demo.advance_angles()
            demo.frame()
            dump(n)
    except Refused as refusal:
        print("reference: %s: %s" % (object_path, refusal), file=sys.stderr)
        return 1
    for message in warnings:
        print("reference: %s: warning: %s" % (object_path, message), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
