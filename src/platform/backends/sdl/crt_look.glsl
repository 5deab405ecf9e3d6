// The monitor look on the graphics card: the model of platform/look/crt_look.h, computed as the
// processor computes it, in the same stages. GLSL ES 3.00 and GLSL 3.30 alike: the window (and
// the page's WebGL2, web/look.js) puts the #version line (and the precisions of ES) and one STAGE
// definition before this text.
//   STAGE 0  the vertex stage: a quad over the viewport
//   STAGE 1  bloom cells: each the mean light of 4 x 4 VGA pixels (80 x 50)
//   STAGE 2  bloom blur: the binomial 1 4 6 4 1 along `direction`, the ends repeated
//   STAGE 3  the beam: each VGA column down every output row (320 x the picture's height)
//   STAGE 4  the screen: the beam's columns blended across and the grille (the picture)
//   STAGE 5  panels beside the picture, nearest neighbour
// Light in the bloom cells is stored as its square root, for the precision of the dark glow.
// Textures are addressed in texels, row 0 at the top; only the screen stage turns rows over.

#if STAGE == 0

void main()
{
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}

#else

out vec4 colour;

uniform sampler2D frame;    // R8, 320 x 200: the palette indexes
uniform sampler2D palette;  // RGBA8, 256 x 1: the DAC's 6-bit levels as they are
uniform sampler2D source;   // the stage before's result
uniform float crt_gamma;
uniform float output_gamma;

vec3 levels_at(ivec2 pixel)
{
    int index = int(texelFetch(frame, pixel, 0).r * 255.0 + 0.5);
    return floor(texelFetch(palette, ivec2(index, 0), 0).rgb * 255.0 + 0.5);
}

vec3 light_of(vec3 levels)
{
    return pow(levels / 63.0, vec3(crt_gamma));
}

// A bloom cell's light, stored as its square root.
vec3 cell_light(ivec2 cell)
{
    vec3 root = texelFetch(source, clamp(cell, ivec2(0), ivec2(79, 49)), 0).rgb;
    return root * root;
}

#if STAGE == 1

void main()
{
    ivec2 cell = ivec2(gl_FragCoord.xy);
    vec3 sum = vec3(0.0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            sum += light_of(levels_at(cell * 4 + ivec2(x, y)));
        }
    }
    colour = vec4(sqrt(sum / 16.0), 1.0);
}

#elif STAGE == 2

uniform ivec2 direction;

void main()
{
    ivec2 cell = ivec2(gl_FragCoord.xy);
    vec3 sum = cell_light(cell - 2 * direction) + 4.0 * cell_light(cell - direction) + 6.0 * cell_light(cell) +
               4.0 * cell_light(cell + direction) + cell_light(cell + 2 * direction);
    colour = vec4(sqrt(sum / 16.0), 1.0);
}

#elif STAGE == 3

uniform int rows;           // the picture's height
uniform bool lines;         // the beam lines drawn, else the soft beam
uniform float dim_width;    // the beam's sigma in line spacings, black to full light
uniform float bright_width;
uniform float soft_width;
uniform float bloom;

void main()
{
    int x = int(gl_FragCoord.x);
    int y = int(gl_FragCoord.y);
    float row_height = 400.0 / float(rows);
    float box_variance = row_height * row_height / 12.0;
    float centre = (float(y) + 0.5) * row_height;
    int middle = min(int(centre / 2.0), 199);
    vec3 light = vec3(0.0);
    for (int k = 0; k < 3; ++k) {
        int row = middle - 1 + k;
        if (row < 0 || row > 199) {
            continue;
        }
        vec3 gun = light_of(levels_at(ivec2(x, row)));
        vec3 width_for_light = dim_width + (bright_width - dim_width) * gun;
        vec3 sigma = lines ? width_for_light : vec3(soft_width);
        vec3 variance = sigma * sigma + box_variance;
        vec3 peak = gun * width_for_light / sqrt(variance);
        float upper = centre - (2.0 * float(row) + 0.5);
        float lower = centre - (2.0 * float(row) + 1.5);
        light += peak * (exp(-upper * upper / (2.0 * variance)) + exp(-lower * lower / (2.0 * variance)));
    }
    // Between the four bloom cells around this point, in linear light.
    vec2 cell = vec2((float(x) + 0.5) / 4.0 - 0.5, centre / 8.0 - 0.5);
    vec2 first = floor(cell);
    vec2 weight = clamp(cell - first, 0.0, 1.0);
    if (first.y < 0.0 || first.y >= 49.0) {
        weight.y = 0.0;
    }
    ivec2 corner = ivec2(first);
    vec3 upper_cells = mix(cell_light(corner), cell_light(corner + ivec2(1, 0)), weight.x);
    vec3 lower_cells = mix(cell_light(corner + ivec2(0, 1)), cell_light(corner + ivec2(1, 1)), weight.x);
    light += bloom * mix(upper_cells, lower_cells, weight.y);
    colour = vec4(pow(min(light, vec3(1.0)), vec3(1.0 / output_gamma)), 1.0);
}

#elif STAGE == 4

uniform ivec4 picture;      // x, y from the window's top left, width, height
uniform int window_height;
uniform float sharpness;    // of the blend between two columns
uniform bool mask;          // the grille's stripes drawn, else its mean
uniform float other_factor; // what a stripe keeps of the other colours (encoded)

void main()
{
    int x = int(gl_FragCoord.x) - picture.x;
    int y = window_height - 1 - int(gl_FragCoord.y) - picture.y;
    float position = (float(x) + 0.5) * 320.0 / float(picture.z) - 0.5;
    float first = floor(position);
    float blend = clamp((position - first - 0.5) * sharpness + 0.5, 0.0, 1.0);
    int left = clamp(int(first), 0, 319);
    int right = clamp(int(first) + 1, 0, 319);
    vec3 shown = mix(texelFetch(source, ivec2(left, y), 0).rgb, texelFetch(source, ivec2(right, y), 0).rgb, blend);
    vec3 factor = vec3(other_factor);
    if (mask) {
        int stripe = x - x / 3 * 3;
        factor[stripe] = 1.0;
    }
    colour = vec4(shown * factor, 1.0);
}

#elif STAGE == 5

uniform ivec4 picture;      // the panels' place, as above
uniform int window_height;
uniform ivec2 panel_size;   // in the panels' own pixels

void main()
{
    int x = int(gl_FragCoord.x) - picture.x;
    int y = window_height - 1 - int(gl_FragCoord.y) - picture.y;
    ivec2 texel = ivec2(x * panel_size.x / picture.z, y * panel_size.y / picture.w);
    colour = vec4(texelFetch(source, texel, 0).bgr, 1.0);  // 0xAARRGGBB words, as bytes
}

#endif
#endif
