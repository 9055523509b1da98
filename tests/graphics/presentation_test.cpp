// Presenting the main window: 1:1 when the sizes agree, nearest-neighbour or bilinear scaling
// otherwise, whole multiples for pixel art, the black frame of a window whose folder is hidden
// or gone, and the GPU path with its restarts and fall-backs. A host that keeps every presented
// frame shows how often the window was drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/error_texts.h"
#include "engine/subsystems.h"
#include "graphics/gpu_presentation.h"
#include "script/system_variable_readers.h"
#include "graphics/layer_tree.h"
#include "host/host.h"

namespace nv::test {
namespace {

// Stands in for the platform. It records each software frame, each GPU frame, each message box and
// each GPU start and release, and it answers starts and GPU presents with whatever the test has
// set.
class RecordingHost final : public host::Host {
public:
    struct Frame {
        int width, height;
        std::vector<std::uint32_t> pixels;
        int x = 0, y = 0;
    };
    const char* name() const override { return "recording"; }
    std::uint32_t now_ms() override { return 0; }
    void sleep_ms(std::uint32_t) override {}
    bool create_window(int, const host::WindowDescription&) override { return true; }
    // Copies each row separately. Row y starts y * stride units of f.pixels into the buffer, and
    // only the first width pixels of each row are kept. So a recorded frame is packed width ×
    // height, with any row padding dropped, and its position x, y is kept alongside.
    void present(int, const host::FrameView& f, int x, int y) override {
        Frame frame{f.width, f.height, {}, x, y};
        for (int y = 0; y < f.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(f.pixels + static_cast<std::ptrdiff_t>(y) * f.stride);
            frame.pixels.insert(frame.pixels.end(), row, row + f.width);
        }
        frames.push_back(std::move(frame));
    }
    bool poll_event(host::Event&) override { return false; }
    // Records the title and text, then answers 0.
    host::MessageBoxAnswer message_box(std::string_view title, std::string_view text, host::MessageBoxButtons) override {
        boxes.emplace_back(title, text);
        return 0;
    }
    // Counts every start and keeps the filter asked for. A version is reported only on success,
    // and it is what system integer 3 reads back afterwards (4 in the GPU tests).
    host::GpuStart start_gpu_presentation(host::GpuFilter filter, host::GpuStartInfo& info) override {
        ++gpu_starts;
        started_filter = filter;
        if (start_answer == host::GpuStart::started) info.major_version = 4;
        return start_answer;
    }
    // Every GPU frame is kept, whatever the answer given to it.
    host::GpuPresent present_gpu_frame(const host::GpuFrame& frame) override {
        gpu_frames.push_back(frame);
        return present_answer;
    }
    void release_gpu_presentation() override { ++gpu_releases; }

    std::vector<std::pair<std::string, std::string>> boxes;
    // By default, starts succeed and GPU frames are shown, until a test changes these answers.
    host::GpuStart start_answer = host::GpuStart::started;
    host::GpuPresent present_answer = host::GpuPresent::shown;
    host::GpuFilter started_filter = host::GpuFilter::nearest;
    std::vector<host::GpuFrame> gpu_frames;
    int gpu_starts = 0;
    int gpu_releases = 0;
    host::ErrorDialogResult error_dialog(std::string_view, std::string_view, host::EditButton) override {
        return host::ErrorDialogResult::closed;
    }
    // One entry per software present, so its size tells how often the window was drawn.
    std::vector<Frame> frames;
};

// Drives window 0 through the engine with the recording host. The window is marked created without
// create_window being called.
class Presentation : public ::testing::Test {
protected:
    Presentation() {
        engine_.errors.shown = true;
        engine_.windows[0].created = true;
    }

    // A display folder of the given size holding one row of grey values, shown in a window of
    // the given client size.
    void show(std::vector<int> greys, int client_width, int client_height) {
        // Screen and client sizes are set equal here. Tests that want scaling change the client
        // size, or pass a client size different from the number of greys.
        engine_.windows[0].client_width = client_width;
        engine_.windows[0].client_height = client_height;
        engine_.windows[0].screen_width = client_width;
        engine_.windows[0].screen_height = client_height;
        create_layer_tree(engine_);
        // The folder is as wide as the list of greys and 1 pixel tall, and it becomes window 0's
        // display folder.
        TreeNode* folder = create_folder_layer(engine_, "S", static_cast<int>(greys.size()), 1, 2);
        set_display_folder(engine_, 0, folder);
        TreeNode* row = create_image_layer(engine_, "S/row", 1);
        LayerRecord& r = make_layer_record(*row);
        r.width = static_cast<int>(greys.size());
        r.pixels = std::make_unique<CgBuffer>();
        allocate_cg_buffer(r.pixels.write(), r.width, 1);
        for (std::size_t i = 0; i < greys.size(); ++i) {
            // Opaque, with the grey copied into each of the three low bytes. For example, 200
            // gives 0xFFC8C8C8, so presented_greys can read any one of them.
            const std::uint32_t v = 0xFF000000u | static_cast<std::uint32_t>(greys[i]) * 0x010101u;
            // Four bytes per pixel, at byte offset 4 * i of the only row.
            std::memcpy(r.pixels.write().row(0) + 4 * i, &v, 4);
        }
        // Without the mark, the first frame would have no change to present.
        mark_changed(*row);
    }

    // Composes and presents one frame, then clears the change rectangles, so the next frame sees
    // only changes made after this one. Returns true when compose_window reported no failure.
    bool frame() {
        const bool failed = compose_window(engine_, 0);
        present_window(engine_, 0);
        reset_change_rectangles(engine_);
        return !failed;
    }

    // The low byte of each pixel of the last software frame. There must be at least one recorded
    // frame.
    std::vector<int> presented_greys() {
        std::vector<int> out;
        for (std::uint32_t p : host_.frames.back().pixels) out.push_back(static_cast<int>(p & 0xFF));
        return out;
    }

    // The declaration order is the construction order. The host exists before the engine that
    // takes it by reference, and the engine exists before the scope that takes the engine.
    RecordingHost host_;
    Engine engine_{host_};
    EngineScope scope_{engine_};
};

TEST_F(Presentation, EqualSizesPresentTheBufferItself) {
    show({10, 20, 30}, 3, 1);
    ASSERT_TRUE(frame());
    ASSERT_EQ(host_.frames.size(), 1u);
    EXPECT_EQ(presented_greys(), (std::vector<int>{10, 20, 30}));
    // A frame with no changes leaves the recorded frames as they were.
    ASSERT_TRUE(frame());
    EXPECT_EQ(host_.frames.size(), 1u) << "nothing changed, nothing presented";
}

TEST_F(Presentation, NearestNeighbourTakesTheColumnOfTheFixedPointStep) {
    engine_.user_config.smooth_scaling = false;
    // A 2 × 1 screen in a 5 × 2 client. With smooth scaling off, each output pixel takes the
    // nearest source pixel.
    show({0, 200}, 5, 2);
    ASSERT_TRUE(frame());
    // step (2 << 16) / 5 = 26214: columns 0, 0, 0, 1, 1; both rows from source row 0
    EXPECT_EQ(presented_greys(), (std::vector<int>{0, 0, 0, 200, 200, 0, 0, 0, 200, 200}));
}

TEST_F(Presentation, BilinearSteepensTheWeights) {
    // smooth_scaling is left at its default here, and the result shows bilinear weights.
    show({0, 200}, 5, 1);
    ASSERT_TRUE(frame());
    // positions 64k / 256: weights 64, 128, 192 steepen to 48, 128, 208
    EXPECT_EQ(presented_greys(), (std::vector<int>{0, 200 * 48 >> 8, 200 * 128 >> 8, 200 * 208 >> 8, 200}));
}

TEST_F(Presentation, HiddenOrDeletedFolderPaintsTheWindowBlackOnce) {
    show({90, 90}, 2, 1);
    ASSERT_TRUE(frame());
    LayerRecord& folder = *layer_of(*engine_.windows[0].display_folder);
    folder.visible = 0;
    // Hiding the folder presents one black frame of the window's size.
    ASSERT_TRUE(frame());
    ASSERT_EQ(host_.frames.size(), 2u);
    EXPECT_EQ(presented_greys(), (std::vector<int>{0, 0}));
    // A second frame with the folder still hidden presents nothing new.
    ASSERT_TRUE(frame());
    EXPECT_EQ(host_.frames.size(), 2u);

    // Shown again: presented on the next change.
    folder.visible = 1;
    // Making the folder visible again is not a change by itself. Only the marked row on the next
    // frame brings the picture back.
    ASSERT_TRUE(frame());
    EXPECT_EQ(host_.frames.size(), 2u);
    mark_changed(*find_layer(engine_, "S/row", LayerKind::image));
    ASSERT_TRUE(frame());
    ASSERT_EQ(host_.frames.size(), 3u);
    EXPECT_EQ(presented_greys(), (std::vector<int>{90, 90}));

    // Deleting the display folder also paints the window black.
    delete_layer(engine_, *engine_.windows[0].display_folder);
    ASSERT_TRUE(frame());
    ASSERT_EQ(host_.frames.size(), 4u);
    EXPECT_EQ(presented_greys(), (std::vector<int>{0, 0}));
}

TEST_F(Presentation, IntegerScalingDrawsWholeMultiplesCentred) {
    engine_.user_config.integer_scaling = true;
    show({10, 200}, 2, 1);
    // Set after show, so the screen stays 2 × 1 while the client grows.
    engine_.windows[0].client_width = 7;  // 3 whole multiples across, 1 pixel left over
    engine_.windows[0].client_height = 5; // 5 down: the smaller factor, 3, holds
    ASSERT_TRUE(frame());
    ASSERT_EQ(host_.frames.size(), 1u);
    const RecordingHost::Frame& f = host_.frames.back();
    EXPECT_EQ(f.width, 6);
    EXPECT_EQ(f.height, 3);
    EXPECT_EQ(f.x, 0);  // (7 - 6) / 2
    EXPECT_EQ(f.y, 1);  // (5 - 3) / 2
    // Each source pixel becomes a 3 × 3 block, in row order across the 6 × 3 frame.
    EXPECT_EQ(presented_greys(), (std::vector<int>{10, 10, 10, 200, 200, 200, 10, 10, 10, 200, 200, 200,
                                                   10, 10, 10, 200, 200, 200}));
}

// The GPU path as the engine drives it; the host stands in for OpenGL.
class GpuPresentation : public Presentation {
protected:
    // Starts every GPU test on the GPU renderer, at quality 3, with smooth scaling off. A
    // fall-back to software must reset all three, which is what expect_software_drawing checks.
    GpuPresentation() {
        engine_.user_config.renderer = Renderer::gpu;
        engine_.user_config.quality_level = 3;
        engine_.user_config.smooth_scaling = false;
    }
    // 0 means the start succeeded. Boxes shown during the start are cleared, so later checks count
    // only boxes from the frames.
    void start() {
        ASSERT_EQ(start_gpu_presentation(engine_), 0);
        host_.boxes.clear();
    }
    std::string_view fallback_text() { return sjis(u8"GPU描画が出来ませんでした。CPU描画に移行します。"); }
    void expect_software_drawing() {
        EXPECT_EQ(engine_.user_config.renderer, Renderer::software);
        EXPECT_EQ(engine_.user_config.quality_level, 0);
        EXPECT_TRUE(engine_.user_config.smooth_scaling);
        EXPECT_EQ(read_system_integer(engine_, 3, 0), 0);
    }
};

TEST_F(GpuPresentation, StartFailuresAreToldByKind) {
    struct Case {
        host::GpuStart answer;
        std::string_view title;  // of the box shown at the first start ("-" for none)
    };
    const Case cases[] = {
        {host::GpuStart::unavailable, "-"},
        {host::GpuStart::no_shader_context, sjis(u8"環境チェック")},
        {host::GpuStart::shader_refused, ""},
    };
    for (const Case& c : cases) {
        // A fresh GPU state each time, so every case is a first start.
        engine_.gpu = GpuPresentationState{};
        host_.boxes.clear();
        host_.start_answer = c.answer;
        // 1 is the result for a failed start, of whatever kind.
        EXPECT_EQ(start_gpu_presentation(engine_), 1);
        if (c.title == "-") {
            EXPECT_TRUE(host_.boxes.empty());
        } else {
            ASSERT_EQ(host_.boxes.size(), 1u);
            EXPECT_EQ(host_.boxes[0].first, c.title);
        }
    }
    // Boxes are cleared at the top of each case, so the one left is from the last case: the shader
    // refusal, with an empty title.
    EXPECT_EQ(host_.boxes[0].second, sjis(u8"[エラー] Shader Init Error."));
}

TEST_F(GpuPresentation, FramesGoThroughTheQuadOfTheOutputSize) {
    engine_.config.texture_width_limit = 1024;
    engine_.config.texture_height_limit = 1024;
    start();
    EXPECT_EQ(host_.started_filter, host::GpuFilter::bicubic);
    // System integer 3 reads back the version the host reported at the start.
    EXPECT_EQ(read_system_integer(engine_, 3, 0), 4);
    show({10, 20, 30}, 6, 2);  // a 3 x 1 screen shown at 6 x 2
    ASSERT_TRUE(frame());
    EXPECT_TRUE(host_.frames.empty()) << "nothing drawn in software";
    ASSERT_EQ(host_.gpu_frames.size(), 1u);
    const host::GpuFrame& f = host_.gpu_frames[0];
    // The quad's corners run bottom-left, bottom-right, top-left, top-right. So quad[1].x -
    // quad[0].x is the width and quad[0].y - quad[2].y is the height: the 1024 texture scaled by 6
    // / 3 and 2 / 1.
    EXPECT_TRUE(f.create_texture);
    EXPECT_TRUE(f.draw);
    EXPECT_EQ(f.texture_width, 1024);
    EXPECT_EQ(f.frame.width, 3);
    EXPECT_FLOAT_EQ(f.quad[1].x - f.quad[0].x, 2048.0f);  // 1024 * 6 / 3
    EXPECT_FLOAT_EQ(f.quad[0].y - f.quad[2].y, 2048.0f);  // 1024 * 2 / 1

    // With the movie flag set, the next frame keeps its texture and asks the host not to draw.
    engine_.movie_flag_b = true;
    mark_changed(*find_layer(engine_, "S/row", LayerKind::image));
    ASSERT_TRUE(frame());
    ASSERT_EQ(host_.gpu_frames.size(), 2u);
    EXPECT_FALSE(host_.gpu_frames[1].create_texture);
    EXPECT_FALSE(host_.gpu_frames[1].draw) << "a movie keeps the last picture on screen";
}

TEST_F(GpuPresentation, FailedFrameLeavesTheGpuForGood) {
    start();
    show({10, 20}, 2, 1);
    // The host refuses the frame. The engine releases the GPU once and returns to the software
    // settings without showing a box.
    host_.present_answer = host::GpuPresent::draw_refused;
    ASSERT_TRUE(frame());
    EXPECT_TRUE(host_.frames.empty()) << "the failed frame is not drawn";
    EXPECT_EQ(host_.gpu_releases, 1) << "the window is handed back to software drawing";
    expect_software_drawing();
    EXPECT_TRUE(host_.boxes.empty());

    // The next change is drawn in software only; no further GPU frame is sent.
    mark_changed(*find_layer(engine_, "S/row", LayerKind::image));
    ASSERT_TRUE(frame());
    EXPECT_EQ(host_.gpu_frames.size(), 1u);
    ASSERT_EQ(host_.frames.size(), 1u);
    EXPECT_EQ(presented_greys(), (std::vector<int>{10, 20}));
}

TEST_F(GpuPresentation, ResetRequestStartsAnewBeforeTheFrame) {
    start();
    show({10, 20}, 2, 1);
    ASSERT_TRUE(frame());
    // The reset request is handled before the frame: one release, then a second start, after which
    // the frame makes a new texture.
    engine_.display.device_reset_request = true;
    mark_changed(*find_layer(engine_, "S/row", LayerKind::image));
    ASSERT_TRUE(frame());
    EXPECT_FALSE(engine_.display.device_reset_request);
    EXPECT_EQ(host_.gpu_starts, 2);
    EXPECT_EQ(host_.gpu_releases, 1);
    ASSERT_EQ(host_.gpu_frames.size(), 2u);
    EXPECT_TRUE(host_.gpu_frames[1].create_texture) << "the new start makes its texture anew";
    EXPECT_TRUE(host_.boxes.empty());

    // A new start that fails: software drawing, told once.
    host_.start_answer = host::GpuStart::no_shader_context;
    engine_.display.device_reset_request = true;
    mark_changed(*find_layer(engine_, "S/row", LayerKind::image));
    ASSERT_TRUE(frame());
    expect_software_drawing();
    ASSERT_EQ(host_.boxes.size(), 1u) << "the environment check is for the first start only";
    EXPECT_EQ(host_.boxes[0].second, fallback_text());
    EXPECT_EQ(host_.gpu_frames.size(), 2u);
    // Across the frames after the failed restart, exactly one software frame is presented in all,
    // and no further box appears.
    mark_changed(*find_layer(engine_, "S/row", LayerKind::image));
    ASSERT_TRUE(frame());
    EXPECT_EQ(host_.frames.size(), 1u);
    EXPECT_EQ(host_.boxes.size(), 1u);
}

TEST_F(GpuPresentation, IntegerScalingAsksForNearestTexels) {
    // With integer scaling, both the start and each frame ask for nearest texels.
    engine_.user_config.integer_scaling = true;
    start();
    EXPECT_EQ(host_.started_filter, host::GpuFilter::nearest);
    engine_.config.texture_width_limit = 256;
    engine_.config.texture_height_limit = 256;
    // A 2 × 1 screen in a 10 × 3 client: the factor is min(10 / 2, 3 / 1) = 3. The quad is 768
    // wide (256 × 3), and its top-left corner quad[2] sits at x = (10 - 6) / 2 = 2.
    show({10, 20}, 10, 3);  // a 2 x 1 screen in a 10 x 3 client: 3 times, centred
    ASSERT_TRUE(frame());
    ASSERT_EQ(host_.gpu_frames.size(), 1u);
    const host::GpuFrame& f = host_.gpu_frames[0];
    EXPECT_EQ(f.filter, host::GpuFilter::nearest);
    EXPECT_FLOAT_EQ(f.quad[2].x, 2.0f);  // (10 - 6) / 2
    EXPECT_FLOAT_EQ(f.quad[2].y, 0.0f);
    EXPECT_FLOAT_EQ(f.quad[1].x - f.quad[0].x, 768.0f);
}

}  // namespace
}  // namespace nv::test
