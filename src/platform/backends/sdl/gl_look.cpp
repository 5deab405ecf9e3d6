/*
 * Draws an indexed frame and its palette through a chain of OpenGL shader passes that give it the
 * look of a tube monitor. prepare() loads the GL entry points, builds one program for each
 * fragment stage from a single shared source, and makes the textures. draw() then uploads the
 * frame and palette, computes small bloom cells, blurs them, renders the beam into an offscreen
 * texture and puts that in the window, with optional panels on top. The GL context must be current
 * for these calls, and release() returns the object to its unprepared state. Failures in prepare()
 * come back as text.
 */
#include "platform/backends/sdl/gl_look.h"

#include <algorithm>
#include <string>
#include <type_traits>

namespace emberglass::platform {

// The explicit extern gives the array external linkage, which a const at namespace scope would
// otherwise lack. It is appended to a std::string below, so it has to end in a null character.
extern const char crt_look_glsl[];  // crt_look.glsl, made into this program by the build

namespace {

// The few types and names of OpenGL the look uses, as the API defines them.
using GLenum = unsigned int;
using GLuint = unsigned int;
using GLbitfield = unsigned int;
using GLint = int;
using GLsizei = int;
using GLfloat = float;
using GLchar = char;
using GLubyte = unsigned char;

// These values are fixed by the OpenGL specification and are passed to the driver as they stand,
// so none may be renumbered.
constexpr GLenum gl_fragment_shader = 0x8B30;
constexpr GLenum gl_vertex_shader = 0x8B31;
constexpr GLenum gl_compile_status = 0x8B81;
constexpr GLenum gl_link_status = 0x8B82;
constexpr GLenum gl_texture_2d = 0x0DE1;
// Texture unit n is selected by adding n to this value, as draw() does for units 1 and 2.
constexpr GLenum gl_texture0 = 0x84C0;
constexpr GLenum gl_texture_min_filter = 0x2801;
constexpr GLenum gl_texture_mag_filter = 0x2800;
constexpr GLenum gl_texture_wrap_s = 0x2802;
constexpr GLenum gl_texture_wrap_t = 0x2803;
constexpr GLint gl_nearest = 0x2600;
constexpr GLint gl_clamp_to_edge = 0x812F;
constexpr GLint gl_r8 = 0x8229;
constexpr GLint gl_rgba8 = 0x8058;
constexpr GLenum gl_red = 0x1903;
constexpr GLenum gl_rgba = 0x1908;
constexpr GLenum gl_unsigned_byte = 0x1401;
constexpr GLenum gl_framebuffer = 0x8D40;
constexpr GLenum gl_color_attachment0 = 0x8CE0;
constexpr GLenum gl_framebuffer_complete = 0x8CD5;
constexpr GLenum gl_triangle_strip = 0x0005;
constexpr GLbitfield gl_color_buffer_bit = 0x4000;
constexpr GLenum gl_unpack_alignment = 0x0CF5;
constexpr GLenum gl_pack_alignment = 0x0D05;
constexpr GLenum gl_blend = 0x0BE2;
constexpr GLenum gl_scissor_test = 0x0C11;
constexpr GLenum gl_depth_test = 0x0B71;

// The numbers serve twice: as the STAGE value each shader is compiled with, and as the index into
// programs_. The order must therefore agree with the shader source, and the fragment stages must
// stay contiguous from cells_stage to panels_stage for the loop in prepare(). Entry 0 of programs_
// gets no program, because the vertex stage is linked into each of the others.
enum Stage { vertex_stage, cells_stage, blur_stage, beam_stage, screen_stage, panels_stage };

}  // namespace

// The table of GL functions, fetched at run time so that nothing here links against a GL library,
// plus helpers built on them. The pointers belong to the context they were loaded from, and load()
// must succeed before a helper is used.
struct GlLook::Calls {
    GLuint (*CreateShader)(GLenum);
    void (*ShaderSource)(GLuint, GLsizei, const GLchar* const*, const GLint*);
    void (*CompileShader)(GLuint);
    void (*GetShaderiv)(GLuint, GLenum, GLint*);
    void (*GetShaderInfoLog)(GLuint, GLsizei, GLsizei*, GLchar*);
    void (*DeleteShader)(GLuint);
    GLuint (*CreateProgram)();
    void (*AttachShader)(GLuint, GLuint);
    void (*LinkProgram)(GLuint);
    void (*GetProgramiv)(GLuint, GLenum, GLint*);
    void (*GetProgramInfoLog)(GLuint, GLsizei, GLsizei*, GLchar*);
    void (*DeleteProgram)(GLuint);
    void (*UseProgram)(GLuint);
    GLint (*GetUniformLocation)(GLuint, const GLchar*);
    void (*Uniform1i)(GLint, GLint);
    void (*Uniform1f)(GLint, GLfloat);
    void (*Uniform2i)(GLint, GLint, GLint);
    void (*Uniform4i)(GLint, GLint, GLint, GLint, GLint);
    void (*GenTextures)(GLsizei, GLuint*);
    void (*DeleteTextures)(GLsizei, const GLuint*);
    void (*BindTexture)(GLenum, GLuint);
    void (*ActiveTexture)(GLenum);
    void (*TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
    void (*TexSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
    void (*TexParameteri)(GLenum, GLenum, GLint);
    void (*PixelStorei)(GLenum, GLint);
    void (*GenFramebuffers)(GLsizei, GLuint*);
    void (*DeleteFramebuffers)(GLsizei, const GLuint*);
    void (*BindFramebuffer)(GLenum, GLuint);
    void (*FramebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint);
    GLenum (*CheckFramebufferStatus)(GLenum);
    void (*GenVertexArrays)(GLsizei, GLuint*);
    void (*DeleteVertexArrays)(GLsizei, const GLuint*);
    void (*BindVertexArray)(GLuint);
    void (*Viewport)(GLint, GLint, GLsizei, GLsizei);
    void (*ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (*Clear)(GLbitfield);
    void (*Disable)(GLenum);
    void (*DrawArrays)(GLenum, GLint, GLsizei);
    void (*ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);

    // Every call by its name; false (and `missing` named) where the context lacks one.
    bool load(Loader loader, std::string& missing)
    {
        // Loading goes on after a failure, but only the first absent name is kept for the message.
        bool complete = true;
        const auto take = [&](auto& call, const char* name) {
            // The cast takes its type from the member being filled, so the compiler cannot check a
            // signature against its name: a wrong declaration above shows up only when the call is
            // made.
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(loader(name));
            if (call == nullptr && complete) {
                complete = false;
                missing = name;
            }
        };
        take(CreateShader, "glCreateShader");
        take(ShaderSource, "glShaderSource");
        take(CompileShader, "glCompileShader");
        take(GetShaderiv, "glGetShaderiv");
        take(GetShaderInfoLog, "glGetShaderInfoLog");
        take(DeleteShader, "glDeleteShader");
        take(CreateProgram, "glCreateProgram");
        take(AttachShader, "glAttachShader");
        take(LinkProgram, "glLinkProgram");
        take(GetProgramiv, "glGetProgramiv");
        take(GetProgramInfoLog, "glGetProgramInfoLog");
        take(DeleteProgram, "glDeleteProgram");
        take(UseProgram, "glUseProgram");
        take(GetUniformLocation, "glGetUniformLocation");
        take(Uniform1i, "glUniform1i");
        take(Uniform1f, "glUniform1f");
        take(Uniform2i, "glUniform2i");
        take(Uniform4i, "glUniform4i");
        take(GenTextures, "glGenTextures");
        take(DeleteTextures, "glDeleteTextures");
        take(BindTexture, "glBindTexture");
        take(ActiveTexture, "glActiveTexture");
        take(TexImage2D, "glTexImage2D");
        take(TexSubImage2D, "glTexSubImage2D");
        take(TexParameteri, "glTexParameteri");
        take(PixelStorei, "glPixelStorei");
        take(GenFramebuffers, "glGenFramebuffers");
        take(DeleteFramebuffers, "glDeleteFramebuffers");
        take(BindFramebuffer, "glBindFramebuffer");
        take(FramebufferTexture2D, "glFramebufferTexture2D");
        take(CheckFramebufferStatus, "glCheckFramebufferStatus");
        take(GenVertexArrays, "glGenVertexArrays");
        take(DeleteVertexArrays, "glDeleteVertexArrays");
        take(BindVertexArray, "glBindVertexArray");
        take(Viewport, "glViewport");
        take(ClearColor, "glClearColor");
        take(Clear, "glClear");
        take(Disable, "glDisable");
        take(DrawArrays, "glDrawArrays");
        take(ReadPixels, "glReadPixels");
        return complete;
    }

    // A texture of nearest texels, its edges repeated, of `format` (`data` may be null).
    GLuint texture(GLint format, int width, int height, GLenum layout, const void* data)
    {
        // The new texture stays bound to whichever unit is active, so callers that care about that
        // unit's binding must bind again afterwards.
        GLuint name = 0;
        GenTextures(1, &name);
        BindTexture(gl_texture_2d, name);
        // GL's default minifying filter expects mipmaps. Only level 0 is supplied here, so without
        // this line the texture would be incomplete and could not be sampled properly.
        TexParameteri(gl_texture_2d, gl_texture_min_filter, gl_nearest);
        TexParameteri(gl_texture_2d, gl_texture_mag_filter, gl_nearest);
        TexParameteri(gl_texture_2d, gl_texture_wrap_s, gl_clamp_to_edge);
        TexParameteri(gl_texture_2d, gl_texture_wrap_t, gl_clamp_to_edge);
        TexImage2D(gl_texture_2d, 0, format, width, height, 0, layout, gl_unsigned_byte, data);
        return name;
    }

    // A framebuffer that draws into `texture`; 0 where it cannot.
    GLuint target(GLuint texture)
    {
        GLuint name = 0;
        GenFramebuffers(1, &name);
        BindFramebuffer(gl_framebuffer, name);
        FramebufferTexture2D(gl_framebuffer, gl_color_attachment0, gl_texture_2d, texture, 0);
        // Completeness can only be asked of a bound framebuffer, so the check comes before the
        // window's framebuffer is bound again.
        const bool complete = CheckFramebufferStatus(gl_framebuffer) == gl_framebuffer_complete;
        BindFramebuffer(gl_framebuffer, 0);
        if (!complete) {
            // Only the framebuffer is deleted; the texture still belongs to the caller.
            DeleteFramebuffers(1, &name);
            return 0;
        }
        return name;
    }

    // The first line of a shader's or program's log, or `fallback`.
    template <typename GetLog>
    static std::string first_line(GetLog get_log, GLuint object, const char* fallback)
    {
        // GL cuts the log to the buffer and reports a length without the terminating null, so at
        // most 511 characters arrive.
        std::array<GLchar, 512> log{};
        GLsizei length = 0;
        get_log(object, static_cast<GLsizei>(log.size()), &length, log.data());
        std::string text(log.data(), static_cast<std::size_t>(std::max(length, 0)));
        // With no line break, find() gives npos and substr() keeps the whole text.
        text = text.substr(0, text.find('\n'));
        return text.empty() ? fallback : text;
    }

    // Compiles one shader and returns its name, or returns 0 with `error` filled in and the failed
    // shader deleted. On success the caller owns the shader and must delete it.
    GLuint shader(GLenum kind, const std::string& source, std::string& error)
    {
        const GLuint name = CreateShader(kind);
        const GLchar* text = source.c_str();
        // A null length array tells GL that the string ends at its null character.
        ShaderSource(name, 1, &text, nullptr);
        CompileShader(name);
        GLint compiled = 0;
        GetShaderiv(name, gl_compile_status, &compiled);
        if (compiled == 0) {
            error = "the look's shader does not compile: " + first_line(GetShaderInfoLog, name, "no reason given");
            DeleteShader(name);
            return 0;
        }
        return name;
    }
};

// make_unique value-initialises the table, so its pointers start out null. release() relies on
// that to tell that nothing has been loaded.
GlLook::GlLook() : gl_(std::make_unique<Calls>()) {}

// Defined here because destroying the table needs the complete Calls type. It makes no GL calls,
// so release() has to run first, while the context still exists.
GlLook::~GlLook() = default;

// Returns an empty string when the look is ready, otherwise the reason it is not. prepared_ is set
// only at the very end, so after a failure draw() does nothing.
std::string GlLook::prepare(Loader loader, bool embedded)
{
    std::string missing;
    if (!gl_->load(loader, missing)) {
        return "the OpenGL context has no " + missing;
    }
    Calls& gl = *gl_;
    // The #version directive must come before anything else in a shader, so the shared source can
    // only follow this header and the STAGE define. The ES variant also states precisions, since
    // ES fragment shaders have no default one for floats.
    const std::string header = embedded ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                          "precision highp sampler2D;\n"
                                        : "#version 330 core\n";
    std::string error;
    // One vertex shader is compiled once and attached to every program. Nothing else has been made
    // yet, so a failure here needs no cleanup.
    const GLuint vertices = gl.shader(gl_vertex_shader, header + "#define STAGE 0\n" + crt_look_glsl, error);
    if (vertices == 0) {
        return error;
    }
    for (int stage = cells_stage; stage <= panels_stage; ++stage) {
        const GLuint fragments =
            gl.shader(gl_fragment_shader, header + "#define STAGE " + std::to_string(stage) + "\n" + crt_look_glsl, error);
        if (fragments == 0) {
            gl.DeleteShader(vertices);
            release();
            return error;
        }
        const GLuint program = gl.CreateProgram();
        gl.AttachShader(program, vertices);
        gl.AttachShader(program, fragments);
        gl.LinkProgram(program);
        // A shader attached to a program is only marked for deletion and lives on until the
        // program goes, so the name can be given up right away.
        gl.DeleteShader(fragments);
        GLint linked = 0;
        gl.GetProgramiv(program, gl_link_status, &linked);
        // Stored before the link result is looked at, so that release() also deletes a program
        // that failed to link.
        programs_[static_cast<std::size_t>(stage)] = program;
        if (linked == 0) {
            error = "the look's shader does not link: " + Calls::first_line(gl.GetProgramInfoLog, program, "no reason given");
            gl.DeleteShader(vertices);
            release();
            return error;
        }
        // Texture units: 0 the frame, 1 the palette, 2 the stage before's result.
        gl.UseProgram(program);
        // A stage that does not use one of these uniforms gets location -1, which GL silently
        // ignores, so the same list serves all the programs.
        gl.Uniform1i(gl.GetUniformLocation(program, "frame"), 0);
        gl.Uniform1i(gl.GetUniformLocation(program, "palette"), 1);
        gl.Uniform1i(gl.GetUniformLocation(program, "source"), 2);
        // These settings are copied into the programs here; a later change to them would not reach
        // the shaders until prepare() runs again.
        gl.Uniform1f(gl.GetUniformLocation(program, "crt_gamma"), static_cast<GLfloat>(settings_.crt_gamma));
        gl.Uniform1f(gl.GetUniformLocation(program, "output_gamma"), static_cast<GLfloat>(settings_.output_gamma));
        gl.Uniform1f(gl.GetUniformLocation(program, "dim_width"), static_cast<GLfloat>(settings_.dim_beam_width));
        gl.Uniform1f(gl.GetUniformLocation(program, "bright_width"), static_cast<GLfloat>(settings_.bright_beam_width));
        gl.Uniform1f(gl.GetUniformLocation(program, "soft_width"), static_cast<GLfloat>(settings_.soft_beam_width));
        gl.Uniform1f(gl.GetUniformLocation(program, "bloom"), static_cast<GLfloat>(settings_.bloom));
    }
    gl.DeleteShader(vertices);

    // Rows are packed without padding. GL's default alignment of 4 would expect each row to start
    // on a multiple of four bytes.
    gl.PixelStorei(gl_unpack_alignment, 1);
    // One byte per pixel, unfiltered, because neighbouring palette indices must not be averaged
    // into an unrelated colour.
    frame_ = gl.texture(gl_r8, screen_width, screen_height, gl_red, nullptr);
    palette_ = gl.texture(gl_rgba8, dac_entries, 1, gl_rgba, nullptr);
    // Two textures of the same size are needed because a pass may not sample the texture it is
    // drawing into; the blur goes back and forth between them.
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        cells_[i] = gl.texture(gl_rgba8, look::bloom_width, look::bloom_height, gl_rgba, nullptr);
        cell_targets_[i] = gl.target(cells_[i]);
        if (cell_targets_[i] == 0) {
            release();
            return "the OpenGL context cannot draw into a texture";
        }
    }
    // The draws read no vertex attributes, but a core profile still refuses to draw without a
    // vertex array bound.
    gl.GenVertexArrays(1, &vertex_array_);
    prepared_ = true;
    return {};
}

void GlLook::draw(const std::array<std::uint8_t, screen_bytes>& framebuffer,
                  const std::array<std::uint8_t, dac_entries * 3>& dac, int window_width, int window_height,
                  const PixelRect& picture, const GlPanels* panels)
{
    if (!prepared_) {
        return;
    }
    Calls& gl = *gl_;
    gl.BindVertexArray(vertex_array_);
    // This state belongs to the context and may have been left on by other drawing; any of the
    // three could drop or mix pixels in the passes below.
    for (const GLenum capability : {gl_blend, gl_scissor_test, gl_depth_test}) {
        gl.Disable(capability);
    }
    // The beam texture has one row for each row of the picture, so it is rebuilt only when that
    // height changes: going from 960 to 1200 rows replaces it, while a change of width alone does
    // not. This happens before the inputs are bound, because making a texture disturbs the active
    // unit.
    if (picture.height > 0 && picture.height != beam_rows_) {
        if (beam_target_ != 0) {
            gl.DeleteFramebuffers(1, &beam_target_);
            gl.DeleteTextures(1, &beam_);
        }
        beam_ = gl.texture(gl_rgba8, screen_width, picture.height, gl_rgba, nullptr);
        beam_target_ = gl.target(beam_);
        // Recorded even if the target could not be made, so the attempt is not repeated each
        // frame; the picture is then left out.
        beam_rows_ = picture.height;
    }

    const std::array<std::uint8_t, dac_entries * 4> levels = look::dac_texels(dac);
    gl.PixelStorei(gl_unpack_alignment, 1);
    gl.ActiveTexture(gl_texture0);
    gl.BindTexture(gl_texture_2d, frame_);
    gl.TexSubImage2D(gl_texture_2d, 0, 0, 0, screen_width, screen_height, gl_red, gl_unsigned_byte, framebuffer.data());
    gl.ActiveTexture(gl_texture0 + 1);
    gl.BindTexture(gl_texture_2d, palette_);
    gl.TexSubImage2D(gl_texture_2d, 0, 0, 0, dac_entries, 1, gl_rgba, gl_unsigned_byte, levels.data());
    // Unit 2 stays active from here on, so each later bind sets the shaders' "source" while the
    // frame and palette remain on units 0 and 1.
    gl.ActiveTexture(gl_texture0 + 2);

    // Runs one stage over the whole of a target, from its corner. Uniforms belong to their
    // program, so values set before the call still hold when it draws.
    const auto run = [&](Stage stage, GLuint target, GLuint source, int width, int height) {
        gl.BindFramebuffer(gl_framebuffer, target);
        gl.Viewport(0, 0, width, height);
        gl.BindTexture(gl_texture_2d, source);
        gl.UseProgram(programs_[stage]);
        gl.DrawArrays(gl_triangle_strip, 0, 4);
    };
    // The bloom cells, blurred across into the second texture and down back into the first.
    run(cells_stage, cell_targets_[0], 0, look::bloom_width, look::bloom_height);
    const GLuint blur = programs_[blur_stage];
    gl.UseProgram(blur);
    // Uniform calls act on the program in use, hence the UseProgram before this. The second
    // direction needs none, since run() leaves the blur program current.
    gl.Uniform2i(gl.GetUniformLocation(blur, "direction"), 1, 0);
    run(blur_stage, cell_targets_[1], cells_[0], look::bloom_width, look::bloom_height);
    gl.Uniform2i(gl.GetUniformLocation(blur, "direction"), 0, 1);
    run(blur_stage, cell_targets_[0], cells_[1], look::bloom_width, look::bloom_height);

    gl.BindFramebuffer(gl_framebuffer, 0);
    gl.Viewport(0, 0, window_width, window_height);
    gl.ClearColor(0, 0, 0, 1);
    // Clearing ignores the viewport, so the whole window turns black, including the borders the
    // picture does not cover.
    gl.Clear(gl_color_buffer_bit);
    const look::LookLayout layout = look::look_layout(picture.width, picture.height);
    if (picture.width > 0 && picture.height > 0 && beam_target_ != 0) {
        const GLuint beam = programs_[beam_stage];
        gl.UseProgram(beam);
        gl.Uniform1i(gl.GetUniformLocation(beam, "rows"), picture.height);
        gl.Uniform1i(gl.GetUniformLocation(beam, "lines"), layout.lines ? 1 : 0);
        run(beam_stage, beam_target_, cells_[0], screen_width, picture.height);

        // Drawn without run() because the viewport has to start at the picture's own corner.
        const GLuint screen = programs_[screen_stage];
        gl.UseProgram(screen);
        gl.Uniform4i(gl.GetUniformLocation(screen, "picture"), picture.x, picture.y, picture.width, picture.height);
        gl.Uniform1i(gl.GetUniformLocation(screen, "window_height"), window_height);
        gl.Uniform1f(gl.GetUniformLocation(screen, "sharpness"),
                     static_cast<GLfloat>(layout.lines ? settings_.horizontal_sharpness : 1.0));
        gl.Uniform1i(gl.GetUniformLocation(screen, "mask"), layout.mask ? 1 : 0);
        // The factor is in 256ths: 192 reaches the shader as 0.75.
        gl.Uniform1f(gl.GetUniformLocation(screen, "other_factor"),
                     static_cast<GLfloat>(look::grille_factor(settings_, layout)) / 256.0f);
        gl.BindFramebuffer(gl_framebuffer, 0);
        // PixelRect counts y from the top and GL from the bottom. In a window 1080 high, a picture
        // at y 60 and 900 high starts at 1080 - 60 - 900 = 120.
        gl.Viewport(picture.x, window_height - picture.y - picture.height, picture.width, picture.height);
        gl.BindTexture(gl_texture_2d, beam_);
        gl.DrawArrays(gl_triangle_strip, 0, 4);
    }

    // Panels come last, so they lie over the picture, and they are drawn even when the picture is
    // empty.
    if (panels != nullptr && panels->place.width > 0 && panels->place.height > 0 && !panels->pixels.empty()) {
        if (panels_ == 0) {
            // The texture takes its size from the first panels drawn, so later ones must keep the
            // same width and height until release().
            panels_ = gl.texture(gl_rgba8, panels->width, panels->height, gl_rgba, nullptr);
        }
        gl.BindTexture(gl_texture_2d, panels_);
        gl.TexSubImage2D(gl_texture_2d, 0, 0, 0, panels->width, panels->height, gl_rgba, gl_unsigned_byte,
                         panels->pixels.data());
        const GLuint program = programs_[panels_stage];
        gl.UseProgram(program);
        const PixelRect& place = panels->place;
        gl.Uniform4i(gl.GetUniformLocation(program, "picture"), place.x, place.y, place.width, place.height);
        gl.Uniform1i(gl.GetUniformLocation(program, "window_height"), window_height);
        gl.Uniform2i(gl.GetUniformLocation(program, "panel_size"), panels->width, panels->height);
        gl.Viewport(place.x, window_height - place.y - place.height, place.width, place.height);
        gl.DrawArrays(gl_triangle_strip, 0, 4);
    }
}

// Returns the window's pixels from the top row down as 0x00RRGGBB, or all zeros when the look is
// not prepared. It belongs after draw() and before the buffers are swapped, since a swap leaves
// the back buffer's contents undefined.
std::vector<std::uint32_t> GlLook::read_window(int window_width, int window_height)
{
    const auto count = static_cast<std::size_t>(window_width) * static_cast<std::size_t>(window_height);
    std::vector<std::uint8_t> bytes(count * 4);
    std::vector<std::uint32_t> pixels(count);
    if (!prepared_ || count == 0) {
        return pixels;
    }
    gl_->BindFramebuffer(gl_framebuffer, 0);
    gl_->PixelStorei(gl_pack_alignment, 1);
    gl_->ReadPixels(0, 0, window_width, window_height, gl_rgba, gl_unsigned_byte, bytes.data());
    // GL's rows go up from the bottom.
    for (std::size_t y = 0; y < static_cast<std::size_t>(window_height); ++y) {
        // In a window 3 rows high, y 0 takes GL's row 2 and y 2 takes row 0.
        const std::uint8_t* row = bytes.data() + (static_cast<std::size_t>(window_height) - 1 - y) * static_cast<std::size_t>(window_width) * 4;
        for (std::size_t x = 0; x < static_cast<std::size_t>(window_width); ++x) {
            // Bytes 0x12, 0x34, 0x56 become 0x123456; alpha is dropped.
            pixels[y * static_cast<std::size_t>(window_width) + x] =
                std::uint32_t{row[x * 4]} << 16 | std::uint32_t{row[x * 4 + 1]} << 8 | row[x * 4 + 2];
        }
    }
    return pixels;
}

// Deletes the GL objects and zeroes their names, so a second call finds nothing to delete. The
// loaded functions are kept.
void GlLook::release()
{
    if (gl_->DeleteProgram == nullptr) {
        return;  // nothing was loaded
    }
    Calls& gl = *gl_;
    for (unsigned& program : programs_) {
        if (program != 0) {
            gl.DeleteProgram(program);
        }
        program = 0;
    }
    for (unsigned& target : cell_targets_) {
        if (target != 0) {
            gl.DeleteFramebuffers(1, &target);
        }
        target = 0;
    }
    if (beam_target_ != 0) {
        gl.DeleteFramebuffers(1, &beam_target_);
    }
    // A zeroed panels_ also makes the next draw() with panels create that texture afresh.
    for (unsigned* texture : {&frame_, &palette_, &panels_, &cells_[0], &cells_[1], &beam_}) {
        if (*texture != 0) {
            gl.DeleteTextures(1, texture);
        }
        *texture = 0;
    }
    if (vertex_array_ != 0) {
        gl.DeleteVertexArrays(1, &vertex_array_);
    }
    beam_target_ = vertex_array_ = 0;
    // Makes the next draw() after a new prepare() build the beam texture even if the picture
    // height is unchanged.
    beam_rows_ = 0;
    prepared_ = false;
}

}  // namespace emberglass::platform
