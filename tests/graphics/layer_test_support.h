// A CG tree on a headless engine for the layer and composition tests, with helpers that build
// layers of solid or patterned pixels through the layer API.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "graphics/layer_tree.h"
#include "support/test_engine.h"

namespace nv::test {

// An image layer of w x h pixels, each given by fill(x, y) as 0xAARRGGBB, at (x, y).
inline TreeNode& patterned_layer(Engine& e, const std::string& path, std::int64_t key, int x, int y, int w,
                                 int h, const std::function<std::uint32_t(int, int)>& fill) {
    TreeNode* node = create_image_layer(e, path, key);
    EXPECT_NE(node, nullptr) << path;
    LayerRecord& r = make_layer_record(*node);
    r.x = x;
    r.y = y;
    r.width = w;
    r.height = h;
    CgBuffer& store = r.pixels.overwrite();
    EXPECT_EQ(allocate_cg_buffer(store, w, h), 0);
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            const std::uint32_t v = fill(px, py);
            std::memcpy(store.row(py) + 4 * px, &v, 4);
        }
    mark_changed(*node);
    return *node;
}

class LayerTreeTest : public ::testing::Test {
protected:
    explicit LayerTreeTest(int width = 64, int height = 48) {
        Engine& e = engine_.engine();
        e.errors.shown = true;  // no dialogs
        e.windows[0].created = true;
        e.windows[0].client_width = e.windows[0].screen_width = width;
        e.windows[0].client_height = e.windows[0].screen_height = height;
        select_pixel_routines(e);
        create_layer_tree(e);
    }

    Engine& engine() { return engine_.engine(); }
    TreeNode& root() { return *engine().trees.layers; }
    TreeNode& w0() { return *find_layer(engine(), "W0", LayerKind::folder); }

    TreeNode& image_layer(const std::string& path, std::int64_t key, int x, int y, int w, int h,
                          const std::function<std::uint32_t(int, int)>& fill) {
        return patterned_layer(engine(), path, key, x, y, w, h, fill);
    }

    TreeNode& solid_layer(const std::string& path, std::int64_t key, int x, int y, int w, int h,
                          std::uint32_t argb) {
        return image_layer(path, key, x, y, w, h, [argb](int, int) { return argb; });
    }

    static std::uint32_t pixel(const LayerRecord& r, int x, int y) {
        std::uint32_t v;
        std::memcpy(&v, r.pixels->row(y) + 4 * x, 4);
        return v;
    }

    TestEngine engine_;
};

}  // namespace nv::test
