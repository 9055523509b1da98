// The main window drawn through OpenGL (Mesa's software rasteriser under Xvfb): the back buffer
// of each filter against the same formulas worked out on the CPU, the window handed back to
// SDL's renderer when the GPU cannot start or fails, and the engine driving it: the fall-back
// at start with its messages, and a failed frame that leaves the GPU for good.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "graphics/gpu_presentation.h"
#include "graphics/layer_tree.h"
#include "graphics/presentation_geometry.h"
#include "host/dialogs/dialog_font.h"
#include "host/dialogs/standard_dialogs.h"
#include "host/font_rasteriser.h"
#include "host/sdl/sdl_dialog_window.h"
#include "host/sdl/sdl_host.h"
#include "script/system_variable_readers.h"

namespace nv::host {
namespace {

// A small odd frame of 7 by 5 keeps every output pixel cheap to check against the CPU formulas,
// and `CpuFilter::tap` clamps to these bounds, so the edges repeat their outermost texels.
constexpr int screen_width = 7;
constexpr int screen_height = 5;

// Colours that change in every direction, in every channel.
std::vector<std::uint8_t> test_frame() {
    // Four bytes per texel with no row padding (7 × 5 × 4 = 140 bytes); the fourth byte is always
    // an opaque 255.
    std::vector<std::uint8_t> p(static_cast<std::size_t>(screen_width) * screen_height * 4);
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            std::uint8_t* q = &p[static_cast<std::size_t>((y * screen_width + x) * 4)];
            // The first two channels step by different amounts in x and y, so a swapped axis or an
            // off-by-one sample shows: at x 2, y 1 channel 0 is (74 + 91) % 256 = 165, and at x 3,
            // y 2 channel 1 is (207 + 14) % 256 = 221.
            q[0] = static_cast<std::uint8_t>((x * 37 + y * 91) % 256);
            q[1] = static_cast<std::uint8_t>((x * x * 23 + y * 7) % 256);
            // A checkerboard of 250 and 5 puts a sharp edge between every pair of neighbours,
            // where the bicubic's negative outer weights overshoot and the sharpened filter's
            // steepened fraction differs most from plain bilinear.
            q[2] = static_cast<std::uint8_t>(x % 2 == y % 2 ? 250 : 5);
            q[3] = 255;
        }
    }
    return p;
}

// The filters' formulas, in doubles, over texels held inside the frame.
class CpuFilter {
public:
    // Only a reference is kept, so the frame must outlive the filter; in the test it is the
    // fixture's `pixels_`.
    explicit CpuFilter(const std::vector<std::uint8_t>& frame) : frame_(frame) {}

    // Taps outside the frame read the nearest edge texel, so tap(-1, 2) reads texel (0, 2); the
    // byte is scaled to 0..1.
    double tap(int x, int y, int channel) const {
        x = std::clamp(x, 0, screen_width - 1);
        y = std::clamp(y, 0, screen_height - 1);
        return frame_[static_cast<std::size_t>((y * screen_width + x) * 4 + channel)] / 255.0;
    }

    // Weights for the taps at offsets -1, 0, +1 and +2 from the floor; they always sum to 1. At t
    // 0 they are {0, 1, 0, 0}, so a sample on a texel returns that texel exactly, and at t 0.5
    // they are {-0.125, 0.625, 0.625, -0.125}.
    static std::array<double, 4> cubic_weights(double t) {
        const double t2 = t * t, t3 = t2 * t;
        return {-t3 + 2 * t2 - t, t3 - 2 * t2 + 1, -t3 + t2 + t, t3 - t2};
    }

    // Here texel i lies exactly at coordinate i. For sx 2.5, ix is 2 and the taps run over columns
    // 1 to 4 with the t 0.5 weights; the 16 products are summed without clamping, so the result
    // can leave 0..1.
    double bicubic(double sx, double sy, int channel) const {
        const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
        const auto wx = cubic_weights(sx - ix), wy = cubic_weights(sy - iy);
        double c = 0;
        for (int n = 0; n < 4; ++n) {
            for (int m = 0; m < 4; ++m) c += wx[m] * wy[n] * tap(ix + m - 1, iy + n - 1, channel);
        }
        return c;
    }

    // Plain bilinear over the 2 × 2 block at the floor, except that each fraction is pushed away
    // from 0.5 with a slope of 1.25 and clamped.
    double sharpened_bilinear(double sx, double sy, int channel) const {
        const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
        // Worked values: f 0.1 gives 0, f 0.3 gives 0.25, f 0.5 stays 0.5 and f 0.9 gives 1. A
        // sample within 0.1 of a texel therefore takes that texel alone.
        const auto steep = [](double f) { return std::clamp((f - 0.5) * 1.25 + 0.5, 0.0, 1.0); };
        const double wx = steep(sx - ix), wy = steep(sy - iy);
        const auto lerp = [](double a, double b, double w) { return a + (b - a) * w; };
        // Each row pair is blended along x first, then the two results are blended along y with
        // the steepened y weight.
        return lerp(lerp(tap(ix, iy, channel), tap(ix + 1, iy, channel), wx),
                    lerp(tap(ix, iy + 1, channel), tap(ix + 1, iy + 1, channel), wx), wy);
    }

private:
    const std::vector<std::uint8_t>& frame_;
};

// Each test gets its own host and a fresh copy of the test frame; `host_` stays null when the test
// was skipped.
class GlPresenterTest : public ::testing::Test {
protected:
    // False when the test cannot go on: skipped for want of a display, or failed.
    bool open(int width, int height) {
        // `GTEST_SKIP` and `ASSERT_TRUE` only leave `open_window` itself, so the skip or fatal
        // state is checked here for the caller to return on.
        open_window(width, height);
        return !IsSkipped() && !HasFatalFailure();
    }

    void open_window(int width, int height) {
        std::string error;
        host_ = SdlHost::create(error);
        // With no display, the test is skipped instead of failed.
        if (!host_) GTEST_SKIP() << "no display: " << error;
        WindowDescription description{.title = "gl", .width = width, .height = height};
        // The window is asked for as one that GPU presentation can take over.
        description.gpu_presentation = true;
        ASSERT_TRUE(host_->create_window(0, description));
        host_->show_window(0, true);
        // Events queued by creating and showing the window are polled away before anything is
        // drawn.
        Event event;
        while (host_->poll_event(event)) {
        }
    }

    // Builds one frame to draw with the given filter: the 7 × 5 pixels with their tight stride,
    // placed in a 256 × 256 texture, which is made anew for this frame.
    GpuFrame frame_for(GpuFilter filter, const QuadRect& quad) {
        GpuFrame f;
        f.frame = FrameView{pixels_.data(), screen_width, screen_height, screen_width * 4};
        f.texture_width = f.texture_height = texture_side;
        f.filter = filter;
        f.quad = quad_vertices(quad);
        f.create_texture = true;
        return f;
    }

    // A texture larger than the frame in both directions; 139 checks that the context allows this
    // size.
    static constexpr int texture_side = 256;
    std::vector<std::uint8_t> pixels_ = test_frame();
    std::unique_ptr<SdlHost> host_;
};

TEST_F(GlPresenterTest, FiltersMatchTheirFormulas) {
    // The horizontal scale is about 2.43 and the vertical one is 2.4.
    constexpr int out_width = 17, out_height = 12;  // scales of 17 / 7 and 12 / 5: no texel lands on a pixel
    // A false result means the test was skipped or already failed.
    if (!open(out_width, out_height)) return;
    struct Case {
        GpuFilter filter;
        const char* name;
    };
    // Both filters run in turn in the same window. Each one starts presentation and releases it at
    // the end, so the next start begins from no GPU presentation.
    for (const Case c : {Case{GpuFilter::bicubic, "bicubic"}, Case{GpuFilter::sharpened_bilinear, "sharpened"}}) {
        SCOPED_TRACE(c.name);
        GpuStartInfo info;
        const GpuStart started = host_->start_gpu_presentation(c.filter, info);
        // Without a shader context the whole test is skipped, not just the current filter.
        if (started == GpuStart::no_shader_context) GTEST_SKIP() << "no OpenGL 3.3 or ES 2 here";
        ASSERT_EQ(started, GpuStart::started);
        EXPECT_GE(info.major_version, 2);
        EXPECT_GE(info.max_texture_size, texture_side);
        // Without this, `gpu_back_buffer` below would have nothing to return.
        host_->keep_gpu_back_buffer_for_test(true);

        const PresentationSizes sizes{texture_side, texture_side, screen_width, screen_height, out_width, out_height, 0, 0};
        const QuadRect quad = presentation_quad(sizes, false, 0);
        ASSERT_EQ(host_->present_gpu_frame(frame_for(c.filter, quad)), GpuPresent::shown);
        std::vector<std::uint8_t> back;
        int width = 0, height = 0;
        ASSERT_TRUE(host_->gpu_back_buffer(back, width, height));
        ASSERT_EQ(width, out_width);
        ASSERT_EQ(height, out_height);

        const CpuFilter cpu(pixels_);
        // The single largest difference over all pixels and colour channels is kept with its
        // position, so a failure names one pixel.
        int worst = 0, worst_x = -1, worst_y = -1;
        for (int y = 0; y < out_height; ++y) {
            for (int x = 0; x < out_width; ++x) {
                // The CPU uses the same pixel-to-texel mapping as the quad the GPU drew, so only
                // the filter arithmetic is compared.
                const double sx = texel_position(x, quad.x, quad.width, texture_side);
                const double sy = texel_position(y, quad.y, quad.height, texture_side);
                // Only the three colour channels are compared; alpha is not.
                for (int ch = 0; ch < 3; ++ch) {
                    const double v = c.filter == GpuFilter::bicubic ? cpu.bicubic(sx, sy, ch) : cpu.sharpened_bilinear(sx, sy, ch);
                    // The clamp matters because the bicubic can overshoot at the checkerboard
                    // edges; 0.5 becomes 127.5 and rounds to 128.
                    const int expected = static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
                    const int got = back[static_cast<std::size_t>((y * width + x) * 4 + ch)];
                    if (std::abs(got - expected) > worst) {
                        worst = std::abs(got - expected);
                        worst_x = x;
                        worst_y = y;
                    }
                }
            }
        }
        // A tolerance of one level leaves room for the GPU's single-precision arithmetic and its
        // own rounding.
        EXPECT_LE(worst, 1) << "at " << worst_x << ", " << worst_y;
        host_->release_gpu_presentation();
        EXPECT_FALSE(host_->gpu_presenting());
    }
}

TEST_F(GlPresenterTest, WholeMultiplesRepeatEveryPixelCentredInBlack) {
    // The picture is 21 × 15; 192 and 193 place it at columns 1 to 21 and rows 1 to 15, so columns
    // 22 and 23 and row 16 must be black as well.
    constexpr int out_width = 24, out_height = 17;  // 3 times the screen, 1 pixel over each side
    if (!open(out_width, out_height)) return;
    GpuStartInfo info;
    const GpuStart started = host_->start_gpu_presentation(GpuFilter::nearest, info);
    if (started == GpuStart::no_shader_context) GTEST_SKIP() << "no OpenGL 3.3 or ES 2 here";
    ASSERT_EQ(started, GpuStart::started);
    host_->keep_gpu_back_buffer_for_test(true);
    // The output size is zeros here because `integer_scaled_quad` takes it as separate arguments.
    const PresentationSizes sizes{texture_side, texture_side, screen_width, screen_height, 0, 0, 0, 0};
    const QuadRect quad = integer_scaled_quad(sizes, out_width, out_height);
    ASSERT_EQ(host_->present_gpu_frame(frame_for(GpuFilter::nearest, quad)), GpuPresent::shown);
    std::vector<std::uint8_t> back;
    int width = 0, height = 0;
    ASSERT_TRUE(host_->gpu_back_buffer(back, width, height));
    int mismatches = 0;
    for (int y = 0; y < out_height; ++y) {
        for (int x = 0; x < out_width; ++x) {
            // Integer division truncates toward zero, so x 0 also yields fx 0; the separate test
            // `x >= 1` at 193 is what keeps column 0 black. x 1 to 3 give fx 0 and x 22 gives fx
            // 7, which is outside.
            const int fx = (x - 1) / 3, fy = (y - 1) / 3;
            const bool inside = x >= 1 && y >= 1 && fx < screen_width && fy < screen_height;
            for (int ch = 0; ch < 3; ++ch) {
                const int expected = inside ? pixels_[static_cast<std::size_t>((fy * screen_width + fx) * 4 + ch)] : 0;
                if (back[static_cast<std::size_t>((y * width + x) * 4 + ch)] != expected) ++mismatches;
            }
        }
    }
    // An exact match is required because nearest sampling at a whole multiple copies texels
    // unchanged.
    EXPECT_EQ(mismatches, 0);
}

// A refused start or a failed frame leaves the window to SDL's renderer, which draws there again.
TEST_F(GlPresenterTest, FailuresHandTheWindowBackToSoftwareDrawing) {
    // A window the size of the frame, so a 1:1 software present fills it exactly.
    if (!open(screen_width, screen_height)) return;
    const FrameView plain{pixels_.data(), screen_width, screen_height, screen_width * 4};
    // Draws the frame through SDL's renderer, reads it back and compares the colour bytes of every
    // pixel; a failed read or a different size counts as not shown.
    const auto software_frame_shows = [&] {
        host_->present(0, plain, 0, 0);
        std::vector<std::uint8_t> read;
        int width = 0, height = 0;
        if (!host_->read_back_frame(read, width, height)) return false;
        for (std::size_t i = 0; i < read.size(); i += 4) {
            if (read[i] != pixels_[i] || read[i + 1] != pixels_[i + 1] || read[i + 2] != pixels_[i + 2]) return false;
        }
        return width == screen_width && height == screen_height;
    };

    GpuStartInfo info;
    // Makes the start report `no_shader_context` even where a context could be made, which
    // exercises the fall-back on any machine.
    host_->refuse_gpu_start_for_test(true);
    EXPECT_EQ(host_->start_gpu_presentation(GpuFilter::bicubic, info), GpuStart::no_shader_context);
    EXPECT_FALSE(host_->gpu_presenting());
    EXPECT_TRUE(software_frame_shows());

    host_->refuse_gpu_start_for_test(false);
    // With the refusal lifted this start is real, so a machine with no suitable context skips the
    // rest.
    const GpuStart started = host_->start_gpu_presentation(GpuFilter::bicubic, info);
    if (started == GpuStart::no_shader_context) GTEST_SKIP() << "no OpenGL 3.3 or ES 2 here";
    ASSERT_EQ(started, GpuStart::started);
    // The output size equals the screen size, so the GPU frame is drawn 1:1.
    const PresentationSizes sizes{texture_side, texture_side, screen_width, screen_height, screen_width, screen_height, 0, 0};
    const GpuFrame frame = frame_for(GpuFilter::bicubic, presentation_quad(sizes, false, 0));
    EXPECT_EQ(host_->present_gpu_frame(frame), GpuPresent::shown);
    // From here on, every GPU frame reports `draw_refused`; the first frame above still showed.
    host_->fail_gpu_frames_for_test(true);
    EXPECT_EQ(host_->present_gpu_frame(frame), GpuPresent::draw_refused);
    host_->release_gpu_presentation();
    EXPECT_TRUE(software_frame_shows());
}

// An engine with the real SDL host, its main window made for the GPU, showing the test frame.
class GlEngine : public ::testing::Test {
protected:
    // Skips unless both a font and a display are present; then builds an engine whose main window
    // 0 is 7 × 5 and set to GPU rendering, and a layer tree that shows the test frame.
    void SetUp() override {
        // Without a face the messages would go to SDL's own boxes, which no test can answer.
        const std::unique_ptr<FontRasteriser> fonts = make_system_font_rasteriser();
        if (DialogFont::open(*fonts, dialog_text_height) == nullptr) GTEST_SKIP() << "no font installed";
        std::string error;
        sdl_ = SdlHost::create(error);
        if (!sdl_) GTEST_SKIP() << "no display: " << error;
        // The scope is built on the engine, so `TearDown` resets it before the engine.
        engine_ = std::make_unique<Engine>(*sdl_);
        scope_ = std::make_unique<EngineScope>(*engine_);
        Engine& e = *engine_;
        init_window_records(e);
        e.windows[0].client_width = e.windows[0].screen_width = screen_width;
        e.windows[0].client_height = e.windows[0].screen_height = screen_height;
        // The renderer, quality level and smoothing are set to values that
        // `expect_software_drawing` does not accept, so passing its checks proves the fall-back
        // rewrote them.
        e.user_config.renderer = Renderer::gpu;
        e.user_config.quality_level = 3;
        e.user_config.smooth_scaling = false;
        ASSERT_TRUE(create_main_window(e));
        sdl_->show_window(0, true);
        // Every message is answered with Enter; its title is kept.
        sdl_->set_dialog_observer([this](SdlDialogWindow& dialog) {
            // A dialog is answered and recorded only the first time its id is seen.
            if (answered_.count(dialog.window_id()) != 0) return;
            answered_.insert(dialog.window_id());
            titles_.push_back(SDL_GetWindowTitle(dialog.window()));
            // A key-down event for Enter, addressed to the dialog's own window id.
            SDL_Event key{};
            key.key.type = SDL_KEYDOWN;
            key.key.windowID = dialog.window_id();
            key.key.state = SDL_PRESSED;
            key.key.keysym.sym = SDLK_RETURN;
            key.key.keysym.scancode = SDL_SCANCODE_RETURN;
            SDL_PushEvent(&key);
        });

        create_layer_tree(e);
        // A folder the size of the screen becomes window 0's display folder, and the image layer
        // inside it carries the picture.
        TreeNode* folder = create_folder_layer(e, "S", screen_width, screen_height, 2);
        set_display_folder(e, 0, folder);
        TreeNode* picture = create_image_layer(e, "S/picture", 1);
        LayerRecord& r = make_layer_record(*picture);
        r.width = screen_width;
        r.height = screen_height;
        r.pixels = std::make_unique<CgBuffer>();
        allocate_cg_buffer(r.pixels.write(), screen_width, screen_height);
        // The copy assumes that the new buffer holds exactly 7 × 5 × 4 bytes in the same layout as
        // `pixels_`.
        std::copy(pixels_.begin(), pixels_.end(), r.pixels.write().pixels.begin());
    }

    void TearDown() override {
        // The observer captures this fixture, so it is cleared before anything is torn down.
        if (sdl_) sdl_->set_dialog_observer(nullptr);
        // GPU presentation is released only if the engine still uses it; after a fall-back there
        // is nothing to release.
        if (engine_ && engine_->user_config.renderer == Renderer::gpu) release_gpu_presentation(*engine_);
        scope_.reset();
        engine_.reset();
    }

    // Composes and presents the picture once more.
    void present() {
        // Marking the layer changed makes `compose_window` redraw it. Clearing the change
        // rectangles afterwards lets each call start from a clean state.
        mark_changed(*find_layer(*engine_, "S/picture", LayerKind::image));
        compose_window(*engine_, 0);
        present_window(*engine_, 0);
        reset_change_rectangles(*engine_);
    }

    // Whether SDL's renderer shows the picture 1:1.
    bool software_shows_the_picture() {
        std::vector<std::uint8_t> read;
        int width = 0, height = 0;
        // A failed read or a size other than 7 × 5 counts as not shown, before any pixel is
        // compared.
        if (!sdl_->read_back_frame(read, width, height) || width != screen_width || height != screen_height) return false;
        for (std::size_t i = 0; i < read.size(); i += 4) {
            if (read[i] != pixels_[i] || read[i + 1] != pixels_[i + 1] || read[i + 2] != pixels_[i + 2]) return false;
        }
        return true;
    }

    void expect_software_drawing() {
        const UserConfig& c = engine_->user_config;
        EXPECT_EQ(c.renderer, Renderer::software);
        EXPECT_EQ(c.quality_level, 0);
        EXPECT_TRUE(c.smooth_scaling);
        // System integer 3 reports the OpenGL major version (see 340); after a fall-back it must
        // read 0.
        EXPECT_EQ(read_system_integer(*engine_, 3, 0), 0);
        EXPECT_FALSE(sdl_->gpu_presenting());
    }

    std::vector<std::uint8_t> pixels_ = test_frame();
    std::unique_ptr<SdlHost> sdl_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<EngineScope> scope_;
    // Ids of the dialogs already answered.
    std::set<std::uint32_t> answered_;
    // The titles of the dialogs in the order they appeared.
    std::vector<std::string> titles_;
};

TEST_F(GlEngine, RefusedStartFallsBackToSoftwareWithTheMessages) {
    sdl_->refuse_gpu_start_for_test(true);
    // With the refused start, the fall-back shows two dialogs, and each one is closed by the Enter
    // that the observer pushes.
    start_gpu_or_fall_back(*engine_);
    EXPECT_EQ(titles_, (std::vector<std::string>{"環境チェック", ""})) << "the environment check, then the fall-back";
    expect_software_drawing();
    present();
    EXPECT_TRUE(software_shows_the_picture());
}

// Only a failed start is announced. A failed frame switches silently to software, and the switch
// lasts even after frames would succeed again.
TEST_F(GlEngine, FailedFrameLeavesTheGpuForGood) {
    start_gpu_or_fall_back(*engine_);
    if (!sdl_->gpu_presenting()) GTEST_SKIP() << "no OpenGL 3.3 or ES 2 here";
    EXPECT_TRUE(titles_.empty());
    EXPECT_GE(read_system_integer(*engine_, 3, 0), 2) << "the OpenGL major version";
    sdl_->keep_gpu_back_buffer_for_test(true);
    present();
    std::vector<std::uint8_t> back;
    int width = 0, height = 0;
    ASSERT_TRUE(sdl_->gpu_back_buffer(back, width, height)) << "drawn through OpenGL";
    EXPECT_EQ(width, screen_width);

    sdl_->fail_gpu_frames_for_test(true);
    // The failing frame is caught inside `present_window`, which switches the engine to software
    // drawing.
    present();
    expect_software_drawing();
    EXPECT_TRUE(titles_.empty()) << "a failed frame is not announced";
    sdl_->fail_gpu_frames_for_test(false);
    // The failure is lifted, yet the engine does not return to the GPU.
    present();
    expect_software_drawing();
    EXPECT_TRUE(software_shows_the_picture());
}

// Moving to another monitor, maximizing or the window-size reset ask for a new start: the next
// frame makes the context anew and is still shown through it.
TEST_F(GlEngine, ResetRequestMakesTheContextAnew) {
    start_gpu_or_fall_back(*engine_);
    if (!sdl_->gpu_presenting()) GTEST_SKIP() << "no OpenGL 3.3 or ES 2 here";
    sdl_->keep_gpu_back_buffer_for_test(true);
    present();
    // The flag is consumed by the next present; 368 checks that it was cleared.
    engine_->display.device_reset_request = true;
    sdl_->keep_gpu_back_buffer_for_test(false);  // the new presenter keeps nothing unless asked again
    present();
    EXPECT_FALSE(engine_->display.device_reset_request);
    EXPECT_EQ(engine_->user_config.renderer, Renderer::gpu);
    ASSERT_TRUE(sdl_->gpu_presenting());
    std::vector<std::uint8_t> back;
    int width = 0, height = 0;
    // A back buffer was asked for only before the request, so its absence shows that the frame
    // came from a presenter made afterwards.
    EXPECT_FALSE(sdl_->gpu_back_buffer(back, width, height)) << "the frame after the request came from a new presenter";
    sdl_->keep_gpu_back_buffer_for_test(true);
    present();
    EXPECT_TRUE(sdl_->gpu_back_buffer(back, width, height));
    EXPECT_TRUE(titles_.empty());
}

}  // namespace
}  // namespace nv::host
