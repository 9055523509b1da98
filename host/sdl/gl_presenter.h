// The main window drawn through OpenGL (3.3 core, or ES 2 where that is what the system has):
// one power-of-two texture that receives each frame, one quad that scales it to the window
// through the chosen filter as a fragment shader, and the menu band above it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

struct SDL_Window;

namespace nv::host {

class GlPresenter {
public:
    // Makes a context on `window` (which must have been created for OpenGL) and the filter's
    // program. nullptr when it cannot; `result` says why.
    static std::unique_ptr<GlPresenter> create(SDL_Window* window, GpuFilter filter, GpuStartInfo& info,
                                               GpuStart& result);
    ~GlPresenter();
    GlPresenter(const GlPresenter&) = delete;
    GlPresenter& operator=(const GlPresenter&) = delete;

    // Uploads the frame and, when asked, draws it over black with the menu band (`band` rows
    // above the client area) and shows it.
    GpuPresent present(const GpuFrame& frame, int band);
    // A frame drawn 1:1 with its top-left at (x, y) of the client area, black around it (a
    // picture the engine scaled itself, or black).
    void present_plain(const FrameView& frame, int x, int y, int band);
    // Draws the last frame again (the window was uncovered or resized).
    void redraw(int band);
    // The menu band's picture, drawn with every frame from now on.
    void set_band_picture(const FrameView& picture);

    // Tests: keep a copy of the back buffer as drawn, before it is shown.
    void keep_back_buffer(bool keep) { keep_back_buffer_ = keep; }
    // The copy: BGRA rows top-down of the whole drawable. False when none was taken.
    bool back_buffer(std::vector<std::uint8_t>& bgra, int& width, int& height) const;

private:
    struct Gl;
    struct Program;
    GlPresenter();
    bool make_programs(GpuFilter filter);
    void draw(int band);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;  // SDL_GLContext
    std::unique_ptr<Gl> gl_;
    bool es_ = false;
    std::unique_ptr<Program> filter_program_;
    std::unique_ptr<Program> copy_program_;  // nearest texels, for the menu band
    unsigned vertex_array_ = 0;
    unsigned vertex_buffer_ = 0;
    unsigned texture_ = 0;
    int texture_width_ = 0;
    int texture_height_ = 0;
    int max_texture_size_ = 0;
    unsigned band_texture_ = 0;
    int band_width_ = 0;
    int band_height_ = 0;
    bool have_frame_ = false;
    bool plain_ = false;  // the texture holds a picture drawn 1:1, through the copy program
    bool plain_next_ = false;
    GpuFrame last_;  // the quad and sizes of the frame in the texture (its pixels are not kept)
    bool keep_back_buffer_ = false;
    std::vector<std::uint8_t> back_buffer_;
    int back_buffer_width_ = 0;
    int back_buffer_height_ = 0;
};

}  // namespace nv::host
