/* The frame loop written down plainly, step by step as the design states it, in C with no
 * shortcut of any kind: the yardstick that bench/literal.sh times the program against, and a
 * second computation of the same frames (it writes the last screen, 64000 palette indexes, to
 * standard output). Trusted input only: it checks nothing of the object file.
 *   cc -O2 -o literal literal.c -lm && ./literal torus.v10 20000 > last.raw
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Positions and normals are 16.16 fixed point: x, y, z and nx, ny, nz keep the object as loaded,
   while tx, ty, tz and rnx, rny, rnz are turned afresh from them each frame, so rounding does not
   build up. sx, sy are whole pixels and may lie off the screen; depth is in whole units. */
typedef struct { int32_t x, y, z, tx, ty, tz, nx, ny, nz, rnx, rny, rnz, sx, sy, depth; } Vertex;
typedef struct { int32_t corner_count, corners[20], depth_key, nx, ny, nz; } Face;
/* All four bounds are inclusive, so a rectangle whose max is below its min is empty and the loops
   over it do nothing. */
typedef struct { int32_t min_y, max_y, min_x, max_x; } ScreenRect;
typedef struct {
    int32_t tu0, tv0, tu1, tv1, tu2, tv2, x0, y0, x1, y1, x2, y2;
    const uint8_t* texture;
} TexTriangle;

static Vertex vertices[600];
static Face faces[300];
static int32_t vertex_count, face_count;
static int32_t RowOffset[200], CosTable[1024], SinTable[1024];
static int32_t angle_x, angle_y, angle_z, view_x, view_y, view_z;
/* Both halves must stay adjacent and in this order: texture fetches and the averaging in
   update_fire run past the end of one part into the next. */
static uint8_t fire_block[2 * 16384 + 128]; /* FireMap, FireWork, and a zero row after them */
static uint8_t* const FireMap = fire_block;
static uint8_t* const FireWork = fire_block + 16384;
static uint32_t random_state = 1;
static uint8_t BackBuffer[64000], Background[64000], screen[64000];
static const ScreenRect clip_rect = {0, 199, 0, 319};
static ScreenRect frame_bounds, dirty_rect;
static int32_t visible_faces[300], visible_count;
static int32_t left_x[200], left_u[200], left_v[200], right_x[200], right_u[200], right_v[200];
static TexTriangle triangle;

/* The product is taken in 64 bits, and adding 0x8000 (one half) before the shift rounds to nearest
   instead of down. */
static int32_t fixmul(int32_t a, int32_t b) { return (int32_t)(((int64_t)a * b + 0x8000) >> 16); }
/* The quotient is cut toward zero, and b must not be 0. */
static int32_t fixdiv(int32_t a, int32_t b) { return (int32_t)(((int64_t)a << 16) / b); }

/* The state is unsigned so that the multiplication wraps modulo 2^32. Results lie in 0..32767;
   from the initial state 1 the first is 1103527590 >> 16 = 16838. */
static int next_random(void)
{
    random_state = random_state * 1103515245u + 12345u;
    return (int)((random_state >> 16) & 0x7FFF);
}

static void load_object(const char* name)
{
    FILE* f = fopen(name, "rb");
    int16_t w;
    if (!f) {
        printf("\n\nCannot open input file.\n");
        exit(1);
    }
/* Evaluates to the next 16-bit word in the host's byte order, sign-extended through int16_t, so
   coordinates may be negative. */
#define WORD() (fread(&w, 2, 1, f), (int32_t)w)
    vertex_count = WORD();
    for (int i = 0; i < vertex_count; i++) {
        /* The shift goes through uint32_t because shifting a negative signed value left is
           undefined in C; -3 becomes -196608, which is -3.0. */
        vertices[i].x = (int32_t)((uint32_t)WORD() << 16);
        vertices[i].y = (int32_t)((uint32_t)WORD() << 16);
        vertices[i].z = (int32_t)((uint32_t)WORD() << 16);
    }
    face_count = WORD();
    for (int j = 0; j < face_count; j++) {
        faces[j].corner_count = WORD();
        for (int k = 0; k < faces[j].corner_count; k++) faces[j].corners[k] = WORD();
        /* One word follows each face's corners. It is not used, but must be read to reach the next
           face. */
        WORD();
    }
    fclose(f);
}

/* Face normals come from the cross product of two edges at the first corner, scaled to length 1,
   so only the first three corners count. Needs the loaded object and runs once, before the first
   frame. */
static void compute_normals(void)
{
    const double r = 1.0 / 65536.0;
    for (int f = 0; f < face_count; f++) {
        Vertex *p0 = &vertices[faces[f].corners[0]], *p1 = &vertices[faces[f].corners[1]],
               *p2 = &vertices[faces[f].corners[2]];
        double x0 = p0->x * r, y0 = p0->y * r, z0 = p0->z * r, x1 = p1->x * r, y1 = p1->y * r, z1 = p1->z * r;
        double x2 = p2->x * r, y2 = p2->y * r, z2 = p2->z * r;
        double nx = (y0 - y1) * (z0 - z2) - (z0 - z1) * (y0 - y2);
        double ny = (z0 - z1) * (x0 - x2) - (x0 - x1) * (z0 - z2);
        double nz = (x0 - x1) * (y0 - y2) - (y0 - y1) * (x0 - x2);
        double l = sqrt(nx * nx + ny * ny + nz * nz);
        faces[f].nx = (int32_t)(nx / l * 65536.0);
        faces[f].ny = (int32_t)(ny / l * 65536.0);
        faces[f].nz = (int32_t)(nz / l * 65536.0);
    }
    /* A vertex normal averages the normals of the faces that use the vertex. These already have
       length 1, so a large face weighs no more than a small one. The average is shorter than 1
       where faces differ, hence the second scaling. */
    for (int v = 0; v < vertex_count; v++) {
        double sx = 0, sy = 0, sz = 0, l;
        int c = 0;
        for (int f = 0; f < face_count; f++)
            for (int k = 0; k < faces[f].corner_count; k++)
                if (faces[f].corners[k] == v) {
                    sx += faces[f].nx * r, sy += faces[f].ny * r, sz += faces[f].nz * r;
                    c++;
                }
        if (c > 0) sx /= c, sy /= c, sz /= c;
        l = sqrt(sx * sx + sy * sy + sz * sz);
        vertices[v].nx = (int32_t)(sx / l * 65536.0);
        vertices[v].ny = (int32_t)(sy / l * 65536.0);
        vertices[v].nz = (int32_t)(sz / l * 65536.0);
    }
}

/* A full turn is 1024 steps, so index 256 is 256 * 360 / 1024 = 90 degrees. Entries are 16.16 and
   cut toward zero. */
static void build_tables(void)
{
    for (int y = 0; y < 200; y++) RowOffset[y] = y * 320;
    for (int i = 0; i < 1024; i++) {
        double a = i * 360.0 * 0.0009765625 * 3.14159265 / 180.0;
        CosTable[i] = (int32_t)(cos(a) * 65536.0);
        SinTable[i] = (int32_t)(sin(a) * 65536.0);
    }
}

/* Turns by angle_x, then angle_y, then angle_z; another order gives another pose. The first step
   also exchanges two axes: with all angles at 0, (x, y, z) comes out as (x, z, y). Points and
   normals both pass through here, which keeps them in agreement. */
static void turn(int32_t x, int32_t y, int32_t z, int32_t* ox, int32_t* oy, int32_t* oz)
{
    int32_t c1 = CosTable[angle_x], s1 = SinTable[angle_x], c2 = CosTable[angle_y], s2 = SinTable[angle_y];
    int32_t c3 = CosTable[angle_z], s3 = SinTable[angle_z];
    int32_t z1 = fixmul(y, c1) - fixmul(z, s1), y1 = fixmul(y, s1) + fixmul(z, c1);
    int32_t x2 = fixmul(x, c2) - fixmul(z1, s2), z2 = fixmul(x, s2) + fixmul(z1, c2);
    *ox = fixmul(x2, c3) - fixmul(y1, s3);
    *oy = fixmul(x2, s3) + fixmul(y1, c3);
    *oz = z2;
}

static void transform_vertices(void)
{
    /* The bounds start inside out, so that the first vertices on the screen replace them. */
    frame_bounds.min_y = 200, frame_bounds.max_y = 0, frame_bounds.min_x = 320, frame_bounds.max_x = 0;
    for (int i = 0; i < vertex_count; i++) {
        Vertex* v = &vertices[i];
        int32_t den;
        turn(v->x, v->y, v->z, &v->tx, &v->ty, &v->tz);
        den = (view_z << 16) + v->tz;
        /* 16777216 is 256.0 and 13421772 about 204.8 in 16.16. With den = -1024.0, a tx of 100.0
           gives -6400, times 256.0 is -25.0, so sx = 135: the negative den mirrors the picture
           about its centre. */
        v->sx = (fixmul(fixdiv((view_x << 16) + v->tx, den), 16777216) >> 16) + 160;
        v->sy = (fixmul(fixdiv((view_y << 16) + v->ty, den), 13421772) >> 16) + 100;
        v->depth = den >> 16;
        if (v->sx < frame_bounds.min_x) frame_bounds.min_x = v->sx;
        if (v->sx > frame_bounds.max_x) frame_bounds.max_x = v->sx;
        if (v->sy < frame_bounds.min_y) frame_bounds.min_y = v->sy;
        if (v->sy > frame_bounds.max_y) frame_bounds.max_y = v->sy;
    }
    /* dirty_rect still holds the previous frame's bounds here. Joining the new ones makes it cover
       both the old picture to erase and the new one to show. It may reach off the screen;
       render_frame limits it. */
    if (frame_bounds.min_x < dirty_rect.min_x) dirty_rect.min_x = frame_bounds.min_x;
    if (frame_bounds.max_x > dirty_rect.max_x) dirty_rect.max_x = frame_bounds.max_x;
    if (frame_bounds.min_y < dirty_rect.min_y) dirty_rect.min_y = frame_bounds.min_y;
    if (frame_bounds.max_y > dirty_rect.max_y) dirty_rect.max_y = frame_bounds.max_y;
    if (frame_bounds.min_x < clip_rect.min_x) frame_bounds.min_x = clip_rect.min_x;
    if (frame_bounds.min_y < clip_rect.min_y) frame_bounds.min_y = clip_rect.min_y;
    if (frame_bounds.max_x > clip_rect.max_x) frame_bounds.max_x = clip_rect.max_x;
    if (frame_bounds.max_y > clip_rect.max_y) frame_bounds.max_y = clip_rect.max_y;
}

static void rotate_normals(void)
{
    for (int i = 0; i < vertex_count; i++) {
        Vertex* v = &vertices[i];
        turn(v->nx, v->ny, v->nz, &v->rnx, &v->rny, &v->rnz);
    }
}

/* The new generation is computed from a copy, since averaging in place would mix cells already
   updated with old ones. Sparks go into the copy only and reach FireMap through the average. */
static void update_fire(void)
{
    memcpy(FireWork, FireMap, 16384);
    for (int s = 0; s < 11; s++) {
        /* p is at most 123, so the three bytes from p end at column 125 and stay in their row. */
        int p = next_random() % 124;
        for (int row = 94; row <= 96; row++) memset(FireWork + row * 128 + p, 255, 3);
    }
    /* Each cell takes the mean of eight cells in its own row and the two below, so heat moves
       upward, and the shift rounds down, so it fades. The sum is at most 8 * 255 = 2040, which
       fits a byte after the shift. Row 126 reads row 128, the zero row behind FireWork. The
       outermost rows and columns of FireMap are not written and stay 0. */
    for (int i = 1; i < 127; i++)
        for (int j = 1; j < 127; j++) {
            const uint8_t* w = FireWork;
            FireMap[i * 128 + j] =
                (uint8_t)((w[i * 128 + j - 1] + w[i * 128 + j] + w[i * 128 + j + 1] + w[(i + 1) * 128 + j - 1] +
                           w[(i + 1) * 128 + j + 1] + w[(i + 2) * 128 + j - 1] + w[(i + 2) * 128 + j] +
                           w[(i + 2) * 128 + j + 1]) >>
                          3);
        }
}

/* Walks one edge downward and widens each row's span, recording the texture position at whichever
   end moves. The lower end's row is left out: from (10, 0) to (20, 4) the step is 2.5 and rows 0
   to 3 get x = 10, 12, 15, 17. Horizontal edges add nothing, which also avoids dividing by 0. */
static void scan_edge(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t ua, int32_t va, int32_t ub, int32_t vb)
{
    int32_t dy, xs, us, vs, X, U, V;
    if (ya > yb) {
        int32_t t;
        t = xa, xa = xb, xb = t;
        t = ya, ya = yb, yb = t;
        t = ua, ua = ub, ub = t;
        t = va, va = vb, vb = t;
    }
    dy = yb - ya;
    if (dy == 0) return;
    xs = ((xb - xa) << 16) / dy, us = ((ub - ua) << 16) / dy, vs = ((vb - va) << 16) / dy;
    X = xa << 16, U = ua << 16, V = va << 16;
    for (int32_t y = ya; y < yb; y++) {
        if (y >= clip_rect.min_y && y <= clip_rect.max_y) {
            int32_t x = X >> 16;
            if (x < left_x[y]) left_x[y] = x, left_u[y] = U >> 16, left_v[y] = V >> 16;
            if (x > right_x[y]) right_x[y] = x, right_u[y] = U >> 16, right_v[y] = V >> 16;
        }
        /* Steps on rows off the screen too, so the values are right when the edge enters it. */
        X += xs, U += us, V += vs;
    }
}

static int32_t min3(int32_t a, int32_t b, int32_t c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }
static int32_t max3(int32_t a, int32_t b, int32_t c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }

static void draw_triangle(const TexTriangle* t)
{
    int32_t first, last, m;
    /* Every row starts as an empty span, left at 319 and right at 0, so a row no edge touches is
       skipped below. */
    for (int r = clip_rect.min_y; r <= clip_rect.max_y; r++) left_x[r] = clip_rect.max_x, right_x[r] = clip_rect.min_x;
    scan_edge(t->x0, t->y0, t->x1, t->y1, t->tu0, t->tv0, t->tu1, t->tv1);
    scan_edge(t->x1, t->y1, t->x2, t->y2, t->tu1, t->tv1, t->tu2, t->tv2);
    scan_edge(t->x2, t->y2, t->x0, t->y0, t->tu2, t->tv2, t->tu0, t->tv0);
    m = min3(t->y0, t->y1, t->y2);
    first = clip_rect.max_y < m ? clip_rect.max_y : m;
    if (first < clip_rect.min_y) first = clip_rect.min_y;
    m = max3(t->y0, t->y1, t->y2);
    last = clip_rect.min_y > m ? clip_rect.min_y : m;
    if (last > clip_rect.max_y) last = clip_rect.max_y;
    for (int32_t r = first; r <= last; r++) {
        int32_t L = left_x[r], R = right_x[r], du, dv, u, v;
        /* Also keeps the divisions below from dividing by 0. */
        if (L >= R) continue;
        du = ((right_u[r] - left_u[r]) << 16) / (R - L);
        dv = ((right_v[r] - left_v[r]) << 16) / (R - L);
        u = left_u[r] << 16, v = left_v[r] << 16;
        /* The slopes above use the unclipped width, so the texture does not shift at the border.
           For L = -5, u moves on by 5 * du before drawing starts at column 0. */
        if (L < clip_rect.min_x) {
            u += fixmul(du, (clip_rect.min_x - L) << 16);
            v += fixmul(dv, (clip_rect.min_x - L) << 16);
            L = clip_rect.min_x;
        }
        if (R > clip_rect.max_x) R = clip_rect.max_x;
        for (int32_t x = L; x < R; x++) {
            /* The texture is the fire's block: every fetch wraps inside its 32768 bytes. */
            BackBuffer[RowOffset[r] + x] = t->texture[((v >> 16) * 128 + (u >> 16)) & 32767];
            u += du, v += dv;
        }
    }
}

/* The sign of the cross product tells which way the first three corners run on the screen. Corners
   (0, 0), (0, 10), (10, 0) give -100 and are kept; the reverse order, or a face seen edge-on with
   0, is dropped. */
static void select_visible_faces(void)
{
    visible_count = 0;
    for (int f = 0; f < face_count; f++) {
        Vertex *a = &vertices[faces[f].corners[0]], *b = &vertices[faces[f].corners[1]],
               *c = &vertices[faces[f].corners[2]];
        int32_t cross = (b->sx - a->sx) * (c->sy - a->sy) - (c->sx - a->sx) * (b->sy - a->sy);
        if (cross < 0) visible_faces[visible_count++] = f;
    }
}

/* Faces with equal keys compare as 0, and qsort leaves their order unspecified. */
static int compare_faces(const void* a, const void* b)
{
    int32_t ka = faces[*(const int32_t*)a].depth_key, kb = faces[*(const int32_t*)b].depth_key;
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

/* Depths in front of the eye are negative, with the farthest the smallest, so ascending keys put
   far faces first and near ones paint over them. Depths from -1100 to -1000 give 2 * -2100 =
   -4200, ahead of -950 to -900 with -3700. */
static void sort_faces(void)
{
    for (int f = 0; f < face_count; f++) {
        int32_t lo = 65535, hi = -65536;
        for (int k = 0; k < faces[f].corner_count; k++) {
            int32_t d = vertices[faces[f].corners[k]].depth;
            if (d < lo) lo = d;
            if (d > hi) hi = d;
        }
        faces[f].depth_key = 2 * (lo + hi);
    }
    qsort(visible_faces, (size_t)visible_count, sizeof visible_faces[0], compare_faces);
}

/* Maps a normal's component from 1.0..-1.0 to a texel 0..128, with 0 at 64. A row of 128 lies just
   past FireMap, in the first row of FireWork. */
static int32_t environment(int32_t n) { return (fixmul(n, -4194304) >> 16) + 64; }

static void draw_faces(void)
{
    for (int i = 0; i < visible_count; i++) {
        Face* f = &faces[visible_faces[i]];
        /* Splits the face into a fan around corner 0: a quad gives (0, 1, 2) and (0, 2, 3). This
           fills convex faces correctly. */
        for (int j = 0; j < f->corner_count - 2; j++) {
            Vertex *a = &vertices[f->corners[0]], *b = &vertices[f->corners[j + 1]], *c = &vertices[f->corners[j + 2]];
            triangle.tu0 = environment(a->rnx), triangle.tv0 = environment(a->rny);
            triangle.tu1 = environment(b->rnx), triangle.tv1 = environment(b->rny);
            triangle.tu2 = environment(c->rnx), triangle.tv2 = environment(c->rny);
            triangle.x0 = a->sx, triangle.y0 = a->sy, triangle.x1 = b->sx, triangle.y1 = b->sy;
            triangle.x2 = c->sx, triangle.y2 = c->sy;
            draw_triangle(&triangle);
        }
    }
}

/* Restores the background, paints, then copies to the screen, all within one rectangle. dirty_rect
   is replaced only at the end, because both copies need the joined one; the next frame then has
   just this frame's picture to erase. */
static void render_frame(void)
{
    int32_t y0 = dirty_rect.min_y > 0 ? dirty_rect.min_y : 0, y1 = dirty_rect.max_y < 199 ? dirty_rect.max_y : 199;
    int32_t x0 = dirty_rect.min_x > 0 ? dirty_rect.min_x : 0, x1 = dirty_rect.max_x < 319 ? dirty_rect.max_x : 319;
    for (int32_t y = y0; y <= y1; y++)
        for (int32_t x = x0; x <= x1; x++) BackBuffer[y * 320 + x] = Background[y * 320 + x];
    select_visible_faces();
    sort_faces();
    draw_faces();
    for (int32_t y = y0; y <= y1; y++)
        for (int32_t x = x0; x <= x1; x++) screen[y * 320 + x] = BackBuffer[y * 320 + x];
    dirty_rect = frame_bounds;
}

/* transform_vertices must come before render_frame, which needs its pixels, depths and bounds, and
   update_fire too, since the fire is the texture. */
static void frame(void)
{
    transform_vertices();
    rotate_normals();
    update_fire();
    render_frame();
}

int main(int argc, char** argv)
{
    long frames;
    if (argc != 3) {
        fprintf(stderr, "usage: literal OBJECT.v10 FRAMES\n");
        return 2;
    }
    frames = atol(argv[2]);
    load_object(argv[1]);
    compute_normals();
    build_tables();
    triangle.texture = FireMap;
    memcpy(screen, Background, sizeof screen);
    view_z = -1024;
    /* One frame is drawn at angle 0 before the counted ones, so FRAMES = 0 still gives a picture
       and 20000 runs 20001 fire generations. */
    frame();
    for (long n = 0; n < frames; n++) {
        angle_x += 4;
        /* Past the end an angle restarts at 0 and drops the excess, which keeps it a valid table
           index: angle_y goes from 1020 to 1026 and so to 0, not 2. */
        if (angle_x >= 1024) angle_x = 0;
        angle_y += 6;
        if (angle_y >= 1024) angle_y = 0;
        angle_z += 8;
        if (angle_z >= 1024) angle_z = 0;
        frame();
    }
    fwrite(screen, 1, sizeof screen, stdout);
    return 0;
}
