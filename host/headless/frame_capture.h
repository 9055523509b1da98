// What the player sees in each window, kept so that chosen frames can be written as PNG:
// `--capture` in both hosts.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"

namespace nv::host {

// A window's client area as shown: black, with the last presented frame at its place. The
// alpha bytes are 0xFF: a window shows no transparency.
class WindowCanvas {
public:
    // A new client size clears the canvas.
    void resize(int width, int height);
    // Clears the canvas and copies `frame` to (x, y), cut to the canvas, with the overlay on top.
    void place(const FrameView& frame, int x, int y);
    // A movie picture drawn over the frame, scaled to (x, y, width, height) by the nearest
    // pixel, now and over every frame placed later; hide_overlay stops that.
    void set_overlay(const FrameView& picture, int x, int y, int width, int height);
    void hide_overlay() { overlay_.clear(); }

    int width() const { return width_; }
    int height() const { return height_; }
    bool shown_something() const { return placed_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }  // width x 4 bytes a row

private:
    int width_ = 0;
    int height_ = 0;
    bool placed_ = false;
    std::vector<std::uint8_t> pixels_;

    void draw_overlay();
    std::vector<std::uint8_t> overlay_;  // tightly packed BGRA; empty: none
    int overlay_width_ = 0;
    int overlay_height_ = 0;
    int overlay_x_ = 0;
    int overlay_y_ = 0;
    int overlay_target_width_ = 0;
    int overlay_target_height_ = 0;
};

struct CaptureOptions {
    std::set<std::uint64_t> frames;  // frames to write
    bool last = false;               // also the last frame, when the run ends
    std::string folder = ".";
};

// Writes the canvases of the windows that showed something at the chosen frames: window 0 as
// frame_NNNNN.png, window k as frame_NNNNN_windowK.png.
class FrameCapture {
public:
    explicit FrameCapture(CaptureOptions options) : options_(std::move(options)) {}

    bool active() const { return !options_.frames.empty() || options_.last; }
    // After frame `frame` ended.
    void end_frame(std::uint64_t frame, const std::array<WindowCanvas, window_slots>& canvases);
    // The run ended after frame `last_frame`: the last frame is written when asked for.
    void finish(const std::array<WindowCanvas, window_slots>& canvases);

    const std::vector<std::string>& files() const { return written_; }

private:
    void write(std::uint64_t frame, const std::array<WindowCanvas, window_slots>& canvases);

    CaptureOptions options_;
    std::uint64_t last_frame_ = 0;
    std::uint64_t last_written_ = 0;
    bool finished_ = false;
    std::vector<std::string> written_;
};

}  // namespace nv::host
