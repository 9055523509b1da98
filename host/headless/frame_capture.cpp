/*
 * Keeps a software copy of each window's client area and writes chosen frames of it as PNG files.
 * WindowCanvas holds opaque BGRA pixels. place() lays a presented frame onto black, and the
 * overlay from set_overlay is scaled over every later frame until it is hidden. FrameCapture is
 * told each frame's end and writes the canvases of the frames in its set, plus the last frame once
 * when finishing. Only canvases that have shown something are written.
 */
#include "host/headless/frame_capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/headless/png_writer.h"

namespace nv::host {

void WindowCanvas::resize(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    // Zero bytes everywhere, then each fourth byte set to 0xFF, gives opaque black pixels.
    pixels_.assign(static_cast<std::size_t>(width_) * 4 * static_cast<std::size_t>(height_), 0);
    for (std::size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 0xFF;
    placed_ = false;
}

void WindowCanvas::place(const FrameView& frame, int x, int y) {
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) return;
    const bool covers_all = x == 0 && y == 0 && frame.width == width_ && frame.height == height_;
    // A frame that does not cover the whole canvas first clears it, so nothing of an earlier frame
    // shows around it.
    if (!covers_all) resize(width_, height_);
    placed_ = true;
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    // Clips the frame to the canvas. For example, a 640-wide canvas with a 100-wide frame at x =
    // -10 copies canvas columns 0..89 from source column 10 (x0 - x).
    const int x1 = std::min(width_, x + frame.width), y1 = std::min(height_, y + frame.height);
    // Even a frame placed wholly outside leaves the canvas cleared and still gets the overlay.
    if (x0 >= x1 || y0 >= y1) {
        draw_overlay();
        return;
    }
    const std::size_t row_bytes = static_cast<std::size_t>(x1 - x0) * 4;
    for (int row = y0; row < y1; ++row) {
        std::uint8_t* to = pixels_.data() + (static_cast<std::size_t>(row) * width_ + x0) * 4;
        const std::uint8_t* from = frame.pixels + static_cast<std::ptrdiff_t>(row - y) * frame.stride +
                                   static_cast<std::ptrdiff_t>(x0 - x) * 4;
        std::memcpy(to, from, row_bytes);
        // The game's alpha bytes are overwritten, because a window shows no transparency.
        for (std::size_t i = 3; i < row_bytes; i += 4) to[i] = 0xFF;
    }
    draw_overlay();
}

void WindowCanvas::set_overlay(const FrameView& picture, int x, int y, int width, int height) {
    if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0) return;
    const std::size_t row = static_cast<std::size_t>(picture.width) * 4;
    // Copies the picture tightly packed, dropping any stride padding, so draw_overlay can index
    // rows by width times 4.
    overlay_.resize(row * static_cast<std::size_t>(picture.height));
    for (int r = 0; r < picture.height; ++r) {
        std::memcpy(overlay_.data() + row * static_cast<std::size_t>(r),
                    picture.pixels + static_cast<std::ptrdiff_t>(r) * picture.stride, row);
    }
    overlay_width_ = picture.width;
    overlay_height_ = picture.height;
    overlay_x_ = x;
    overlay_y_ = y;
    overlay_target_width_ = width;
    overlay_target_height_ = height;
    placed_ = true;
    draw_overlay();
}

void WindowCanvas::draw_overlay() {
    if (overlay_.empty()) return;
    const int x0 = std::max(0, overlay_x_), y0 = std::max(0, overlay_y_);
    const int x1 = std::min(width_, overlay_x_ + overlay_target_width_);
    const int y1 = std::min(height_, overlay_y_ + overlay_target_height_);
    for (int row = y0; row < y1; ++row) {
        // Nearest-pixel scaling by integer division. For example, a 320-tall picture shown 640
        // tall maps canvas row overlay_y_ + 101 to picture row 50.
        const std::int64_t from_row = static_cast<std::int64_t>(row - overlay_y_) * overlay_height_ / overlay_target_height_;
        const std::uint8_t* from = overlay_.data() + static_cast<std::size_t>(from_row) * overlay_width_ * 4;
        std::uint8_t* to = pixels_.data() + static_cast<std::size_t>(row) * width_ * 4;
        for (int col = x0; col < x1; ++col) {
            const std::int64_t from_col = static_cast<std::int64_t>(col - overlay_x_) * overlay_width_ / overlay_target_width_;
            // Only the three colour bytes are copied; alpha is forced opaque next.
            std::memcpy(to + static_cast<std::size_t>(col) * 4, from + static_cast<std::size_t>(from_col) * 4, 3);
            to[static_cast<std::size_t>(col) * 4 + 3] = 0xFF;
        }
    }
}

void FrameCapture::end_frame(std::uint64_t frame, const std::array<WindowCanvas, window_slots>& canvases) {
    last_frame_ = frame;
    // Only frames named in the options are written.
    if (options_.frames.count(frame) != 0) write(frame, canvases);
}

void FrameCapture::finish(const std::array<WindowCanvas, window_slots>& canvases) {
    if (finished_) return;
    finished_ = true;
    // The last frame is written once, and only if it was not already written as a chosen frame.
    // finished_ makes later calls do nothing.
    if (options_.last && last_frame_ > 0 && last_written_ != last_frame_) write(last_frame_, canvases);
}

void FrameCapture::write(std::uint64_t frame, const std::array<WindowCanvas, window_slots>& canvases) {
    last_written_ = frame;
    // The menu-bar window is the engine's own furniture, not part of the game's picture.
    for (int w = 0; w < window_slots; ++w) {
        const WindowCanvas& canvas = canvases[static_cast<std::size_t>(w)];
        // Skips the menu-bar window and any window that never showed a picture or has no width.
        if (w == menu_bar_window || !canvas.shown_something() || canvas.width() <= 0) continue;
        char name[48];
        if (w == 0) {
            // Frame numbers are padded to five digits; larger numbers simply get longer names.
            std::snprintf(name, sizeof name, "frame_%05llu.png", static_cast<unsigned long long>(frame));
        } else {
            std::snprintf(name, sizeof name, "frame_%05llu_window%d.png", static_cast<unsigned long long>(frame), w);
        }
        const std::string path = options_.folder + "/" + name;
        // A file that cannot be written is reported and left out of written_, which lists only the
        // files made.
        if (write_png(path, canvas.pixels().data(), canvas.width(), canvas.height(), canvas.width() * 4)) {
            written_.push_back(path);
        } else {
            std::fprintf(stderr, "nerivo: cannot write %s\n", path.c_str());
        }
    }
}

}  // namespace nv::host
