/*
 * Shows the engine's frames in an SDL window through OpenGL, loading every entry point at run
 * time. create tries an OpenGL 3.3 core context, then ES 2.0, keeps the first whose functions all
 * load, and builds the chosen filter program plus a nearest copy program; if any step fails there
 * is no presenter, and the reason is put in result. present uploads the frame's BGRA bytes into a
 * texture that may be larger than the frame, keeps the frame's quad in last_, and unless told not
 * to draws and swaps. draw clears to black, draws that quad through the filter below the band,
 * then the band picture with the copy program, and can read the result back.
 */
#include "host/sdl/gl_presenter.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace nv::host {

// The entry points used, loaded through SDL so that nothing links against a GL library: a
// machine without one still runs the engine in software.
struct GlPresenter::Gl {
    decltype(&glGetString) GetString = nullptr;
    decltype(&glGetIntegerv) GetIntegerv = nullptr;
    decltype(&glGetError) GetError = nullptr;
    decltype(&glViewport) Viewport = nullptr;
    decltype(&glClearColor) ClearColor = nullptr;
    decltype(&glClear) Clear = nullptr;
    decltype(&glDisable) Disable = nullptr;
    decltype(&glGenTextures) GenTextures = nullptr;
    decltype(&glDeleteTextures) DeleteTextures = nullptr;
    decltype(&glBindTexture) BindTexture = nullptr;
    decltype(&glTexParameteri) TexParameteri = nullptr;
    decltype(&glTexImage2D) TexImage2D = nullptr;
    decltype(&glTexSubImage2D) TexSubImage2D = nullptr;
    decltype(&glPixelStorei) PixelStorei = nullptr;
    decltype(&glReadPixels) ReadPixels = nullptr;
    decltype(&glDrawArrays) DrawArrays = nullptr;
    PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
    PFNGLCREATESHADERPROC CreateShader = nullptr;
    PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
    PFNGLCOMPILESHADERPROC CompileShader = nullptr;
    PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
    PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog = nullptr;
    PFNGLDELETESHADERPROC DeleteShader = nullptr;
    PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
    PFNGLATTACHSHADERPROC AttachShader = nullptr;
    PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation = nullptr;
    PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
    PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog = nullptr;
    PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
    PFNGLUSEPROGRAMPROC UseProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
    PFNGLUNIFORM1IPROC Uniform1i = nullptr;
    PFNGLUNIFORM2FPROC Uniform2f = nullptr;
    PFNGLUNIFORM4FPROC Uniform4f = nullptr;
    PFNGLGENBUFFERSPROC GenBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC BindBuffer = nullptr;
    PFNGLBUFFERDATAPROC BufferData = nullptr;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer = nullptr;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray = nullptr;
    // A core profile draws only with a vertex array object; ES 2 has none.
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays = nullptr;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray = nullptr;
    PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays = nullptr;

    // Looks up every slot by name through SDL and reports whether all needed ones were found. The
    // three vertex array functions are needed only on core; on ES they may stay null, and
    // vertex_array_ then stays 0.
    bool load(bool es) {
        bool all = true;
        const auto get = [&all](auto& slot, const char* name, bool needed = true) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(SDL_GL_GetProcAddress(name));
            if (slot == nullptr && needed) all = false;
        };
        get(GetString, "glGetString");
        get(GetIntegerv, "glGetIntegerv");
        get(GetError, "glGetError");
        get(Viewport, "glViewport");
        get(ClearColor, "glClearColor");
        get(Clear, "glClear");
        get(Disable, "glDisable");
        get(GenTextures, "glGenTextures");
        get(DeleteTextures, "glDeleteTextures");
        get(BindTexture, "glBindTexture");
        get(TexParameteri, "glTexParameteri");
        get(TexImage2D, "glTexImage2D");
        get(TexSubImage2D, "glTexSubImage2D");
        get(PixelStorei, "glPixelStorei");
        get(ReadPixels, "glReadPixels");
        get(DrawArrays, "glDrawArrays");
        get(ActiveTexture, "glActiveTexture");
        get(CreateShader, "glCreateShader");
        get(ShaderSource, "glShaderSource");
        get(CompileShader, "glCompileShader");
        get(GetShaderiv, "glGetShaderiv");
        get(GetShaderInfoLog, "glGetShaderInfoLog");
        get(DeleteShader, "glDeleteShader");
        get(CreateProgram, "glCreateProgram");
        get(AttachShader, "glAttachShader");
        get(BindAttribLocation, "glBindAttribLocation");
        get(LinkProgram, "glLinkProgram");
        get(GetProgramiv, "glGetProgramiv");
        get(GetProgramInfoLog, "glGetProgramInfoLog");
        get(DeleteProgram, "glDeleteProgram");
        get(UseProgram, "glUseProgram");
        get(GetUniformLocation, "glGetUniformLocation");
        get(Uniform1i, "glUniform1i");
        get(Uniform2f, "glUniform2f");
        get(Uniform4f, "glUniform4f");
        get(GenBuffers, "glGenBuffers");
        get(DeleteBuffers, "glDeleteBuffers");
        get(BindBuffer, "glBindBuffer");
        get(BufferData, "glBufferData");
        get(VertexAttribPointer, "glVertexAttribPointer");
        get(EnableVertexAttribArray, "glEnableVertexAttribArray");
        get(GenVertexArrays, "glGenVertexArrays", !es);
        get(BindVertexArray, "glBindVertexArray", !es);
        get(DeleteVertexArrays, "glDeleteVertexArrays", !es);
        return all;
    }

    // Discards pending errors, at most 16 reads, so a later GetError reports only what the
    // following calls caused.
    void clear_errors() {
        for (int i = 0; i < 16 && GetError() != GL_NO_ERROR; ++i) {
        }
    }
};

// A location stays -1 when the linked program has no such uniform, and GL ignores uniform calls at
// -1; the nearest program may drop half_pixel, for example, and draw still sets it.
struct GlPresenter::Program {
    GLuint id = 0;
    GLint texture = -1;
    GLint viewport = -1;      // drawable size in pixels
    GLint placement = -1;     // scale and offset from client to drawable pixels
    GLint texture_size = -1;  // TW, TH
    GLint frame_size = -1;    // SW, SH: taps stay inside the frame
    GLint half_pixel = -1;    // half an output pixel, in texels
    GLint bias = -1;          // how far the corners' coordinates start before the texture, in texels
};

namespace {

// Bound by name before linking, so draw's VertexAttribPointer calls reach position and coordinate
// in every program.
constexpr GLuint position_attribute = 0;
constexpr GLuint coordinate_attribute = 1;

// Scales and offsets a client-pixel position into drawable pixels, then into clip space with y
// flipped so row 0 is the top. Example: viewport 1600 by 1200 and p = (400, 300) give (-0.5, 0.5).
const char* const vertex_body = R"(
attribute vec2 position;
attribute vec2 coordinate;
uniform vec2 viewport;
uniform vec4 placement;
varying vec2 base;
void main() {
    vec2 p = position * placement.xy + placement.zw;
    gl_Position = vec4(p.x / viewport.x * 2.0 - 1.0, 1.0 - p.y / viewport.y * 2.0, 0.0, 1.0);
    base = coordinate;
}
)";

// The filters. `base` interpolated at a pixel's centre, in texels, less half a pixel, is the
// position the pixel's top-left corner samples: the texel under it and the fraction past that
// texel's start pick the taps and their weights. Taps are read as whole texels and held inside
// the frame, so its right and bottom edges never blend with what lies beyond it. The texture
// holds the frame's bytes as they are (blue first), put back in order on output.
const char* const fragment_body = R"(
uniform sampler2D frame_texture;
uniform vec2 texture_size;
uniform vec2 frame_size;
uniform vec2 half_pixel;
uniform vec2 bias;
varying vec2 base;

vec4 tap(vec2 texel) {
    vec2 held = clamp(texel, vec2(0.0), frame_size - 1.0);
    return texture2D(frame_texture, (held + 0.5) / texture_size);
}

#if FILTER == 3
vec4 cubic_weights(float t) {
    float t2 = t * t;
    float t3 = t2 * t;
    return vec4(-t3 + 2.0 * t2 - t, t3 - 2.0 * t2 + 1.0, -t3 + t2 + t, t3 - t2);
}
#endif

void main() {
    vec2 centre = base * texture_size + bias;
    if (centre.x < 0.0 || centre.y < 0.0 || centre.x >= frame_size.x || centre.y >= frame_size.y) {
        FRAG_COLOUR = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec2 s = base * texture_size - half_pixel;
    vec2 i = floor(s);
    vec2 f = s - i;
    vec4 c;
#if FILTER == 3
    vec4 wx = cubic_weights(f.x);
    vec4 wy = cubic_weights(f.y);
    c = vec4(0.0);
    for (int row = 0; row < 4; ++row) {
        float y = i.y + float(row) - 1.0;
        float w = row == 0 ? wy.x : row == 1 ? wy.y : row == 2 ? wy.z : wy.w;
        vec4 across = wx.x * tap(vec2(i.x - 1.0, y)) + wx.y * tap(vec2(i.x, y)) +
                      wx.z * tap(vec2(i.x + 1.0, y)) + wx.w * tap(vec2(i.x + 2.0, y));
        c += w * across;
    }
#elif FILTER == 2
    vec2 w = clamp((f - 0.5) * 1.25 + 0.5, 0.0, 1.0);
    c = mix(mix(tap(i), tap(i + vec2(1.0, 0.0)), w.x), mix(tap(i + vec2(0.0, 1.0)), tap(i + vec2(1.0, 1.0)), w.x), w.y);
#else
    c = tap(floor(centre));
#endif
    FRAG_COLOUR = vec4(clamp(c.bgr, 0.0, 1.0), 1.0);
}
)";

// GLSL ES 1.00 has attribute and varying; for 3.30 core they are defined to in and out, so one
// body serves both.
std::string vertex_source(bool es) {
    if (es) return std::string("#version 100\n") + vertex_body;
    return std::string("#version 330 core\n#define attribute in\n#define varying out\n") + vertex_body;
}

// FILTER is the GpuFilter's integer value; the shader has branches for 3 and 2, and any other
// value reads the one texel under the pixel's centre. The define follows the version line, which
// must come first; ES takes highp floats where the fragment stage offers them, else mediump.
std::string fragment_source(bool es, int filter) {
    const std::string define = "#define FILTER " + std::to_string(filter) + "\n";
    if (es) {
        return "#version 100\n#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\n"
               "precision mediump float;\n#endif\n#define FRAG_COLOUR gl_FragColor\n" + define + fragment_body;
    }
    return "#version 330 core\n#define varying in\n#define texture2D texture\nout vec4 frag_colour;\n"
           "#define FRAG_COLOUR frag_colour\n" + define + fragment_body;
}

void trace(const std::string& line) {
    if (std::getenv("NERIVO_TRACE") != nullptr) std::fprintf(stderr, "%s\n", line.c_str());
}

// A context of the kind asked for on the window, current; nullptr when refused.
SDL_GLContext make_context(SDL_Window* window, bool es) {
    // Clears what an earlier attempt set, so the ES request carries nothing of the core one; no
    // depth or stencil is asked for, as only flat quads are drawn.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, es ? 2 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    return SDL_GL_CreateContext(window);
}

}  // namespace

GlPresenter::GlPresenter() = default;

// GL objects belong to the context, so it is made current before they are deleted; a zero name
// marks an object never made, and nothing happens when create got no context.
GlPresenter::~GlPresenter() {
    if (context_ != nullptr) {
        SDL_GL_MakeCurrent(window_, context_);
        if (texture_ != 0) gl_->DeleteTextures(1, &texture_);
        if (band_texture_ != 0) gl_->DeleteTextures(1, &band_texture_);
        if (vertex_buffer_ != 0) gl_->DeleteBuffers(1, &vertex_buffer_);
        if (vertex_array_ != 0 && gl_->DeleteVertexArrays != nullptr) gl_->DeleteVertexArrays(1, &vertex_array_);
        if (filter_program_ && filter_program_->id != 0) gl_->DeleteProgram(filter_program_->id);
        if (copy_program_ && copy_program_->id != 0) gl_->DeleteProgram(copy_program_->id);
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    }
}

std::unique_ptr<GlPresenter> GlPresenter::create(SDL_Window* window, GpuFilter filter, GpuStartInfo& info,
                                                 GpuStart& result) {
    // Preset so every failure before a context exists reports no_shader_context; only a failed
    // program build changes it.
    result = GpuStart::no_shader_context;
    if (window == nullptr || (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) return nullptr;
    std::unique_ptr<GlPresenter> p(new GlPresenter());
    p->window_ = window;
    // Core 3.3 first, then ES 2.0; a context whose needed entry points do not all load is deleted
    // and the next kind tried.
    for (const bool es : {false, true}) {
        SDL_GLContext context = make_context(window, es);
        if (context == nullptr) {
            trace(std::string("gpu: no ") + (es ? "OpenGL ES 2.0" : "OpenGL 3.3 core") + " context: " + SDL_GetError());
            continue;
        }
        auto gl = std::make_unique<Gl>();
        if (!gl->load(es)) {
            SDL_GL_DeleteContext(context);
            continue;
        }
        p->context_ = context;
        p->gl_ = std::move(gl);
        p->es_ = es;
        break;
    }
    if (p->context_ == nullptr) return nullptr;
    Gl& gl = *p->gl_;
    // Frames are paced by the engine: no waiting for the display's refresh.
    SDL_GL_SetSwapInterval(0);

    const auto text = [&gl](GLenum name) {
        const GLubyte* s = gl.GetString(name);
        return s != nullptr ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    const std::string version = text(GL_VERSION);
    int major = 0, minor = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
    // The version the driver really gives, which may be newer than the one asked for.
    const std::size_t digit = version.find_first_of("0123456789");
    // Example: a version string "4.6.0 ..." gives major 4 though 3.3 was asked for; with no digit
    // in it, the major version SDL reports stays.
    if (digit != std::string::npos) major = std::atoi(version.c_str() + digit);
    GLint max_size = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    p->max_texture_size_ = max_size;
    info.major_version = major;
    info.max_texture_size = max_size;
    info.capabilities = {
        "gpu: " + std::string(p->es_ ? "OpenGL ES" : "OpenGL core") + " context " + version,
        "gpu: renderer " + text(GL_RENDERER) + ", vendor " + text(GL_VENDOR),
        "gpu: shading language " + text(GL_SHADING_LANGUAGE_VERSION),
        "gpu: largest texture " + std::to_string(max_size) + " x " + std::to_string(max_size),
    };

    // ES 2 has no vertex array objects, so vertex_array_ stays 0 there and draw skips binding it;
    // core needs one bound before attribute setup.
    if (p->es_ || gl.GenVertexArrays != nullptr) {
        if (!p->es_) {
            gl.GenVertexArrays(1, &p->vertex_array_);
            gl.BindVertexArray(p->vertex_array_);
        }
    }
    gl.GenBuffers(1, &p->vertex_buffer_);
    // On failure the presenter is destroyed here, and its destructor deletes the context and
    // whatever was made so far.
    if (!p->make_programs(filter)) {
        result = GpuStart::shader_refused;
        return nullptr;
    }
    result = GpuStart::started;
    return p;
}

bool GlPresenter::make_programs(GpuFilter filter) {
    Gl& gl = *gl_;
    // Returns 0 for a shader that does not compile, after tracing up to 1024 bytes of the driver's
    // log.
    const auto compile = [&gl](GLenum kind, const std::string& source) -> GLuint {
        const GLuint shader = gl.CreateShader(kind);
        const char* text = source.c_str();
        gl.ShaderSource(shader, 1, &text, nullptr);
        gl.CompileShader(shader);
        GLint ok = 0;
        gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
            trace(std::string("gpu: shader refused: ") + log);
            gl.DeleteShader(shader);
            return 0;
        }
        return shader;
    };
    // A fresh pair of shaders is compiled for each program. Attribute bindings take effect only at
    // link, so they come first; the shaders are deleted right after linking, and the program keeps
    // what it needs.
    const auto link = [&](int filter_number) -> std::unique_ptr<Program> {
        const GLuint vs = compile(GL_VERTEX_SHADER, vertex_source(es_));
        const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_source(es_, filter_number));
        if (vs == 0 || fs == 0) {
            if (vs != 0) gl.DeleteShader(vs);
            if (fs != 0) gl.DeleteShader(fs);
            return nullptr;
        }
        auto program = std::make_unique<Program>();
        program->id = gl.CreateProgram();
        gl.AttachShader(program->id, vs);
        gl.AttachShader(program->id, fs);
        gl.BindAttribLocation(program->id, position_attribute, "position");
        gl.BindAttribLocation(program->id, coordinate_attribute, "coordinate");
        gl.LinkProgram(program->id);
        gl.DeleteShader(vs);
        gl.DeleteShader(fs);
        GLint ok = 0;
        gl.GetProgramiv(program->id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            gl.GetProgramInfoLog(program->id, sizeof log, nullptr, log);
            trace(std::string("gpu: program refused: ") + log);
            gl.DeleteProgram(program->id);
            return nullptr;
        }
        program->texture = gl.GetUniformLocation(program->id, "frame_texture");
        program->viewport = gl.GetUniformLocation(program->id, "viewport");
        program->placement = gl.GetUniformLocation(program->id, "placement");
        program->texture_size = gl.GetUniformLocation(program->id, "texture_size");
        program->frame_size = gl.GetUniformLocation(program->id, "frame_size");
        program->half_pixel = gl.GetUniformLocation(program->id, "half_pixel");
        program->bias = gl.GetUniformLocation(program->id, "bias");
        return program;
    };
    // The copy program is the nearest filter; when the chosen filter is nearest already, none is
    // made and draw uses filter_program_ instead. Success needs every program asked for.
    filter_program_ = link(static_cast<int>(filter));
    copy_program_ = filter == GpuFilter::nearest ? nullptr : link(static_cast<int>(GpuFilter::nearest));
    return filter_program_ != nullptr && (filter == GpuFilter::nearest || copy_program_ != nullptr);
}

GpuPresent GlPresenter::present(const GpuFrame& frame, int band) {
    Gl& gl = *gl_;
    // Only present_plain sets plain_next_, and it is cleared here, so it marks just this frame; it
    // becomes plain_ only after a good upload.
    const bool plain = plain_next_;
    plain_next_ = false;
    if (SDL_GL_MakeCurrent(window_, context_) != 0) return GpuPresent::draw_refused;
    gl.clear_errors();
    // Remade when the frame asks, none exists, or the size changed. Once the old texture is gone,
    // have_frame_ stays false until an upload succeeds, so draw shows only black and the band
    // meanwhile.
    if (frame.create_texture || texture_ == 0 || texture_width_ != frame.texture_width ||
        texture_height_ != frame.texture_height) {
        if (texture_ != 0) gl.DeleteTextures(1, &texture_);
        texture_ = 0;
        have_frame_ = false;
        if (frame.texture_width <= 0 || frame.texture_height <= 0 || frame.texture_width > max_texture_size_ ||
            frame.texture_height > max_texture_size_) {
            return GpuPresent::texture_refused;
        }
        gl.GenTextures(1, &texture_);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, texture_);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Storage is allocated empty and filled by TexSubImage2D below; ES 2 needs internal format
        // GL_RGBA, core takes GL_RGBA8. Because of the earlier clear_errors, this GetError sees
        // only this allocation.
        gl.TexImage2D(GL_TEXTURE_2D, 0, es_ ? GL_RGBA : GL_RGBA8, frame.texture_width, frame.texture_height, 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, nullptr);
        if (gl.GetError() != GL_NO_ERROR) {
            gl.DeleteTextures(1, &texture_);
            texture_ = 0;
            return GpuPresent::texture_refused;
        }
        texture_width_ = frame.texture_width;
        texture_height_ = frame.texture_height;
    }
    const FrameView& f = frame.frame;
    if (f.pixels == nullptr || f.width <= 0 || f.height <= 0 || f.width > texture_width_ || f.height > texture_height_ ||
        f.stride < f.width * 4) {
        return GpuPresent::upload_refused;
    }
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, texture_);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Tightly packed rows go up in one call; otherwise each row is sent from its stride, as ES 2
    // has no unpack row length. Example: 640 wide with stride 2560 is one call; stride 2816 and
    // height 480 take 480 calls.
    if (f.stride == f.width * 4) {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, f.width, f.height, GL_RGBA, GL_UNSIGNED_BYTE, f.pixels);
    } else {
        for (int r = 0; r < f.height; ++r) {
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, r, f.width, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                             f.pixels + static_cast<std::ptrdiff_t>(r) * f.stride);
        }
    }
    if (gl.GetError() != GL_NO_ERROR) return GpuPresent::upload_refused;
    // Kept for redraw without its pixel pointer: the bytes now live in the texture, so no later
    // draw reads the caller's memory.
    last_ = frame;
    last_.frame.pixels = nullptr;
    plain_ = plain;
    have_frame_ = true;
    // Upload only: nothing is drawn or swapped, and the frame appears at the next draw, such as
    // redraw.
    if (!frame.draw) return GpuPresent::shown;
    draw(band);
    if (gl.GetError() != GL_NO_ERROR) return GpuPresent::draw_refused;
    SDL_GL_SwapWindow(window_);
    return GpuPresent::shown;
}

void GlPresenter::present_plain(const FrameView& frame, int x, int y, int band) {
    GpuFrame g;
    g.frame = frame;
    // Keeps the current side when it already covers the extent, else the smallest power of two
    // from 256 up. Example: a 300 by 200 frame with no texture yet gets 512 by 256.
    const auto side = [](int extent, int current) {
        if (current >= extent) return current;
        int s = 256;
        while (s < extent) s *= 2;
        return s;
    };
    g.texture_width = side(frame.width, texture_width_);
    g.texture_height = side(frame.height, texture_height_);
    const auto x0 = static_cast<float>(x), y0 = static_cast<float>(y);
    const auto x1 = x0 + static_cast<float>(g.texture_width), y1 = y0 + static_cast<float>(g.texture_height);
    // The quad covers the whole texture at one texel per client pixel from (x, y), and the shader
    // paints beyond the frame black. The vertex order is bottom-left, bottom-right, top-left,
    // top-right, which draw_quad relies on for width, height and bias.
    g.quad = {GpuVertex{x0, y1, 0.0f, 1.0f}, GpuVertex{x1, y1, 1.0f, 1.0f}, GpuVertex{x0, y0, 0.0f, 0.0f},
              GpuVertex{x1, y0, 1.0f, 0.0f}};
    g.filter = GpuFilter::nearest;
    plain_next_ = true;
    present(g, band);
}

// Draws last_ and the band again from textures already uploaded, then swaps; nothing happens if
// the context cannot be made current.
void GlPresenter::redraw(int band) {
    if (SDL_GL_MakeCurrent(window_, context_) != 0) return;
    draw(band);
    SDL_GL_SwapWindow(window_);
}

void GlPresenter::set_band_picture(const FrameView& picture) {
    Gl& gl = *gl_;
    if (SDL_GL_MakeCurrent(window_, context_) != 0 || picture.pixels == nullptr) return;
    // The band texture is remade only on a size change; otherwise its rows are overwritten in
    // place, each from its own stride.
    if (band_texture_ == 0 || band_width_ != picture.width || band_height_ != picture.height) {
        if (band_texture_ != 0) gl.DeleteTextures(1, &band_texture_);
        gl.GenTextures(1, &band_texture_);
        gl.BindTexture(GL_TEXTURE_2D, band_texture_);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.TexImage2D(GL_TEXTURE_2D, 0, es_ ? GL_RGBA : GL_RGBA8, picture.width, picture.height, 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, nullptr);
        band_width_ = picture.width;
        band_height_ = picture.height;
    }
    gl.BindTexture(GL_TEXTURE_2D, band_texture_);
    for (int r = 0; r < picture.height; ++r) {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, r, picture.width, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                         picture.pixels + static_cast<std::ptrdiff_t>(r) * picture.stride);
    }
}

// Black, the frame's quad through the filter, the band on top; client coordinates become
// drawable pixels by the window's pixel density.
void GlPresenter::draw(int band) {
    Gl& gl = *gl_;
    int drawable_width = 0, drawable_height = 0, window_width = 0, window_height = 0;
    SDL_GL_GetDrawableSize(window_, &drawable_width, &drawable_height);
    SDL_GetWindowSize(window_, &window_width, &window_height);
    // Client-to-drawable ratio, 1 when the window size is unknown. Example: an 800 by 600 window
    // with a 1600 by 1200 drawable gives 2, so a 40-pixel band offset becomes 80 drawable pixels.
    const float scale_x = window_width > 0 ? static_cast<float>(drawable_width) / window_width : 1.0f;
    const float scale_y = window_height > 0 ? static_cast<float>(drawable_height) / window_height : 1.0f;
    gl.Viewport(0, 0, drawable_width, drawable_height);
    // Set on every draw rather than trusted from before: no blending, depth or scissor test.
    gl.Disable(GL_BLEND);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    if (vertex_array_ != 0) gl.BindVertexArray(vertex_array_);
    gl.BindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
    // Each GpuVertex holds x, y, u, v as floats: position at offset 0, coordinate two floats in.
    gl.VertexAttribPointer(position_attribute, 2, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), nullptr);
    gl.VertexAttribPointer(coordinate_attribute, 2, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                           reinterpret_cast<const void*>(2 * sizeof(float)));
    gl.EnableVertexAttribArray(position_attribute);
    gl.EnableVertexAttribArray(coordinate_attribute);

    const auto draw_quad = [&](const Program& program, unsigned texture, const std::array<GpuVertex, 4>& quad,
                               float texture_width, float texture_height, float frame_width, float frame_height,
                               float offset_y) {
        gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad.data(), GL_STREAM_DRAW);
        gl.UseProgram(program.id);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        gl.Uniform1i(program.texture, 0);
        gl.Uniform2f(program.viewport, static_cast<float>(drawable_width), static_cast<float>(drawable_height));
        // offset_y moves the quad down by that many client pixels; for the frame it is the band
        // height, so the frame sits below the band.
        gl.Uniform4f(program.placement, scale_x, scale_y, 0.0f, offset_y * scale_y);
        gl.Uniform2f(program.texture_size, texture_width, texture_height);
        gl.Uniform2f(program.frame_size, frame_width, frame_height);
        const float quad_width = (quad[1].x - quad[0].x) * scale_x;
        const float quad_height = (quad[0].y - quad[2].y) * scale_y;
        // Half an output pixel in texels. Example: a 512-texel texture drawn 1024 drawable pixels
        // wide gives 0.25.
        gl.Uniform2f(program.half_pixel, quad_width > 0.0f ? 0.5f * texture_width / quad_width : 0.0f,
                     quad_height > 0.0f ? 0.5f * texture_height / quad_height : 0.0f);
        // Cancels the top-left vertex's texture coordinate, so the shader's centre counts texels
        // from the frame's first texel; quads from present_plain start at 0, giving a bias of 0.
        gl.Uniform2f(program.bias, -quad[2].u * texture_width, -quad[2].v * texture_height);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    };
    if (have_frame_ && texture_ != 0) {
        // Plain frames take the copy program; when none exists, the filter is already nearest.
        const Program& program = plain_ && copy_program_ ? *copy_program_ : *filter_program_;
        draw_quad(program, texture_, last_.quad, static_cast<float>(texture_width_),
                  static_cast<float>(texture_height_), static_cast<float>(last_.frame.width),
                  static_cast<float>(last_.frame.height), static_cast<float>(band));
    }
    // Drawn last, at the top-left, one texel per client pixel, unshifted; a band of 0 leaves it
    // out.
    if (band > 0 && band_texture_ != 0) {
        const Program& copy = copy_program_ ? *copy_program_ : *filter_program_;
        const auto w = static_cast<float>(band_width_), h = static_cast<float>(band_height_);
        const std::array<GpuVertex, 4> quad{GpuVertex{0.0f, h, 0.0f, 1.0f}, GpuVertex{w, h, 1.0f, 1.0f},
                                            GpuVertex{0.0f, 0.0f, 0.0f, 0.0f}, GpuVertex{w, 0.0f, 1.0f, 0.0f}};
        draw_quad(copy, band_texture_, quad, w, h, w, h, 0.0f);
    }
    // Read after both quads and before the caller swaps, so it holds exactly this frame; the size
    // is stored for back_buffer.
    if (keep_back_buffer_) {
        back_buffer_width_ = drawable_width;
        back_buffer_height_ = drawable_height;
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(drawable_width) * 4 * static_cast<std::size_t>(drawable_height));
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.ReadPixels(0, 0, drawable_width, drawable_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // GL rows run bottom-up and hold red first.
        back_buffer_.resize(rgba.size());
        const std::size_t row = static_cast<std::size_t>(drawable_width) * 4;
        // Output row y comes from GL row height-1-y with the first and third bytes swapped, giving
        // top-down BGRA. Example: with a drawable 600 high, row 0 comes from GL row 599.
        for (int y = 0; y < drawable_height; ++y) {
            const std::uint8_t* from = rgba.data() + row * static_cast<std::size_t>(drawable_height - 1 - y);
            std::uint8_t* to = back_buffer_.data() + row * static_cast<std::size_t>(y);
            for (std::size_t x = 0; x < row; x += 4) {
                to[x] = from[x + 2];
                to[x + 1] = from[x + 1];
                to[x + 2] = from[x];
                to[x + 3] = from[x + 3];
            }
        }
    }
}

// False until a draw with keep_back_buffer_ set has stored pixels; otherwise copies the latest
// capture and its size.
bool GlPresenter::back_buffer(std::vector<std::uint8_t>& bgra, int& width, int& height) const {
    if (back_buffer_.empty()) return false;
    bgra = back_buffer_;
    width = back_buffer_width_;
    height = back_buffer_height_;
    return true;
}

}  // namespace nv::host
