// Presenting the main window: 1:1 when the sizes agree, nearest-neighbour or bilinear scaling
// otherwise, and the black frame of a window whose folder is hidden or gone. A host that keeps
// every presented frame shows how often the window was drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "graphics/layer_tree.h"
#include "host/host.h"

namespace nv::test {
namespace {

class RecordingHost final : public host::Host {
public:
    struct Frame {
        int width, height;
        std::vector<std::uint32_t> pixels;
    };
    const char* name() const override { return "recording"; }
    std::uint32_t now_ms() override { return 0; }
    void sleep_ms(std::uint32_t) override {}
    bool create_window(int, const host::WindowSpec&) override { return true; }
    void present(int, const host::FrameView& f, int, int) override {
        Frame frame{f.width, f.height, {}};
        for (int y = 0; y < f.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(f.pixels + static_cast<std::ptrdiff_t>(y) * f.stride);
            frame.pixels.insert(frame.pixels.end(), row, row + f.width);
        }
        frames.push_back(std::move(frame));
    }
    bool poll_event(host::Event&) override { return false; }
    host::MessageBoxAnswer message_box(std::string_view, std::string_view, host::MessageBoxButtons) override { return 0; }
    host::ErrorDialogResult error_dialog(std::string_view, std::string_view, host::EditButton) override {
        return host::ErrorDialogResult::closed;
    }
    std::vector<Frame> frames;
};

class Presentation : public ::testing::Test {
protected:
    Presentation() {
        engine_.errors.shown = true;
        engine_.windows[0].created = true;
    }

    // A display folder of the given size holding one row of grey values, shown in a window of
    // the given client size.
    void show(std::vector<int> greys, int client_width, int client_height) {
        engine_.windows[0].client_width = client_width;
        engine_.windows[0].client_height = client_height;
        engine_.windows[0].screen_width = client_width;
        engine_.windows[0].screen_height = client_height;
        create_layer_tree(engine_);
        TreeNode* folder = create_folder_layer(engine_, "S", static_cast<int>(greys.size()), 1, 2);
        set_display_folder(engine_, 0, folder);
        TreeNode* row = create_image_layer(engine_, "S/row", 1);
        LayerRecord& r = make_layer_record(*row);
        r.width = static_cast<int>(greys.size());
        r.pixels = std::make_unique<CgBuffer>();
        allocate_cg_buffer(*r.pixels, r.width, 1);
        for (std::size_t i = 0; i < greys.size(); ++i) {
            const std::uint32_t v = 0xFF000000u | static_cast<std::uint32_t>(greys[i]) * 0x010101u;
            std::memcpy(r.pixels->row(0) + 4 * i, &v, 4);
        }
        mark_changed(*row);
    }

    bool frame() {
        const bool failed = compose_window(engine_, 0);
        present_window(engine_, 0);
        reset_change_rectangles(engine_);
        return !failed;
    }

    std::vector<int> presented_greys() {
        std::vector<int> out;
        for (std::uint32_t p : host_.frames.back().pixels) out.push_back(static_cast<int>(p & 0xFF));
        return out;
    }

    RecordingHost host_;
    Engine engine_{host_};
    EngineScope scope_{engine_};
};

TEST_F(Presentation, EqualSizesPresentTheBufferItself) {
    show({10, 20, 30}, 3, 1);
    ASSERT_TRUE(frame());
    ASSERT_EQ(host_.frames.size(), 1u);
    EXPECT_EQ(presented_greys(), (std::vector<int>{10, 20, 30}));
    ASSERT_TRUE(frame());
    EXPECT_EQ(host_.frames.size(), 1u) << "nothing changed, nothing presented";
}

TEST_F(Presentation, NearestNeighbourTakesTheColumnOfTheFixedPointStep) {
    engine_.user_config.smooth_scaling = false;
    show({0, 200}, 5, 2);
    ASSERT_TRUE(frame());
    // step (2 << 16) / 5 = 26214: columns 0, 0, 0, 1, 1; both rows from source row 0
    EXPECT_EQ(presented_greys(), (std::vector<int>{0, 0, 0, 200, 200, 0, 0, 0, 200, 200}));
}

TEST_F(Presentation, BilinearSteepensTheWeights) {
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
    ASSERT_TRUE(frame());
    ASSERT_EQ(host_.frames.size(), 2u);
    EXPECT_EQ(presented_greys(), (std::vector<int>{0, 0}));
    ASSERT_TRUE(frame());
    EXPECT_EQ(host_.frames.size(), 2u);

    // Shown again: presented on the next change.
    folder.visible = 1;
    ASSERT_TRUE(frame());
    EXPECT_EQ(host_.frames.size(), 2u);
    mark_changed(*find_layer(engine_, "S/row", LayerKind::image));
    ASSERT_TRUE(frame());
    ASSERT_EQ(host_.frames.size(), 3u);
    EXPECT_EQ(presented_greys(), (std::vector<int>{90, 90}));

    delete_layer(engine_, *engine_.windows[0].display_folder);
    ASSERT_TRUE(frame());
    ASSERT_EQ(host_.frames.size(), 4u);
    EXPECT_EQ(presented_greys(), (std::vector<int>{0, 0}));
}

}  // namespace
}  // namespace nv::test
