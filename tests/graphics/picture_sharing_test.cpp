// Decoded pictures shared by the layers that load the same file: one decoded copy among them,
// and every way a layer's pixels can be written gives that layer its own copy first, so the
// others and later loads keep showing the file as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "graphics/image_loader.h"
#include "graphics/layer_tree.h"
#include "support/picture_files.h"
#include "support/script_run.h"
#include "tests/graphics/layer_test_support.h"

namespace nv {
namespace {

namespace fs = std::filesystem;
using test::ScriptRun;

// A 4 x 4 opaque picture of one colour.
std::vector<std::uint8_t> plain_png(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), {red, green, blue, 0xFF});
    return test::encode_rgba_png(4, 4, rgba);
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class PictureFolder {
public:
    PictureFolder() : root_(test::make_temp_folder("pictures")) {
        write_file(root_ + "p.png", plain_png(0x10, 0x20, 0x30));
        write_file(root_ + "other.png", plain_png(0x50, 0x60, 0x70));
    }
    ~PictureFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

const CgBuffer* pixels_of(Engine& e, const char* path) {
    TreeNode* node = find_layer(e, path, LayerKind::image);
    return node != nullptr && layer_of(*node) != nullptr ? layer_of(*node)->pixels.get() : nullptr;
}

// Runs `lines` after "a", "b" and "c" were made from p.png, then makes "later" from p.png and
// reads the colour at (1, 1) of every layer into ca, cb, cc and cl.
std::unique_ptr<ScriptRun> run_after_three_loads(const PictureFolder& folder, const std::string& lines) {
    const std::string source =
        "global int ca, cb, cc, cl\n*SYSTEM_START\n"
        "layer_create \"a\", file=\"p.png\", order=1\n"
        "layer_create \"b\", file=\"p.png\", order=2\n"
        "layer_create \"c\", file=\"p.png\", order=3\n" +
        lines +
        "\nlayer_create \"later\", file=\"p.png\", order=4\n"
        "layer_query \"a\", dest=ca, color_at, px=1, py=1\n"
        "layer_query \"b\", dest=cb, color_at, px=1, py=1\n"
        "layer_query \"c\", dest=cc, color_at, px=1, py=1\n"
        "layer_query \"later\", dest=cl, color_at, px=1, py=1\n"
        "end_engine\n";
    auto run = std::make_unique<ScriptRun>(
        source, [&](Engine& e) { e.process.project_folder = folder.root(); }, 5);
    EXPECT_TRUE(run->compiled()) << run->compile_error();
    return run;
}

constexpr std::int64_t file_colour = 0x102030;

TEST(PictureSharing, LayersLoadingOneFileShareOneDecodedPicture) {
    PictureFolder folder;
    auto run = run_after_three_loads(folder, "layer_create \"x\", file=\"other.png\", order=5");
    ASSERT_FALSE(run->failed()) << run->error();
    Engine& e = run->engine();
    const CgBuffer* a = pixels_of(e, "W0/a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pixels_of(e, "W0/b"), a);
    EXPECT_EQ(pixels_of(e, "W0/c"), a);
    EXPECT_EQ(pixels_of(e, "W0/later"), a);
    EXPECT_NE(pixels_of(e, "W0/x"), a);
    EXPECT_EQ(run->integer("cl"), file_colour);
}

// The alpha byte of a layer's pixel (1, 1).
int alpha_of(Engine& e, const char* path) {
    const CgBuffer* pixels = pixels_of(e, path);
    return pixels != nullptr ? pixels->row(1)[4 + 3] : -1;
}

TEST(PictureSharing, AWriteChangesOnlyTheWritingLayer) {
    struct Case {
        const char* lines;  // changes "a" (and only "a")
        std::int64_t a_colour;
        int a_alpha;
    };
    const Case cases[] = {
        {"layer_edit \"a\", negative=1", 0xEFDFCF, 0xFF},  // a filter in place
        {"layer_edit \"a\", fill=1, value=0xFF0000", 0xFF0000, 0xFF},
        {"layer_create \"red\", file=\"other.png\", order=9\nlayer_edit \"red\", dest=\"a\", draw", 0x506070, 0xFF},
        // A receiver sharing its picture gets a new one, then writes it in place.
        {"layer_edit \"c\", dest=\"a\", rotate=1, value=180\nlayer_edit \"a\", negative=1", 0xEFDFCF, 0xFF},
        {"layer_edit \"c\", dest=\"a\", copy\nlayer_edit \"a\", negative=1", 0xEFDFCF, 0xFF},
        {"layer_edit \"c\", dest=\"a\", trim=1, value=0\nlayer_edit \"a\", negative=1", 0xEFDFCF, 0xFF},
        // A layer drawn onto itself, and a mask read from the picture the layer shares.
        {"layer_edit \"a\", dest=\"a\", draw\nlayer_edit \"a\", negative=1", 0xEFDFCF, 0xFF},
        {"layer_create \"a\", mask_image=\"b\"", file_colour, 0x30},
    };
    PictureFolder folder;
    for (const Case& c : cases) {
        auto run = run_after_three_loads(folder, c.lines);
        ASSERT_FALSE(run->failed()) << c.lines << ": " << run->error();
        EXPECT_EQ(run->integer("ca"), c.a_colour) << c.lines;
        EXPECT_EQ(run->integer("cb"), file_colour) << c.lines;
        EXPECT_EQ(run->integer("cc"), file_colour) << c.lines;
        EXPECT_EQ(run->integer("cl"), file_colour) << c.lines << ": a later load shows the file";
        Engine& e = run->engine();
        EXPECT_EQ(alpha_of(e, "W0/a"), c.a_alpha) << c.lines;
        EXPECT_EQ(alpha_of(e, "W0/b"), 0xFF) << c.lines;
        EXPECT_EQ(alpha_of(e, "W0/later"), 0xFF) << c.lines;
        EXPECT_NE(pixels_of(e, "W0/a"), pixels_of(e, "W0/b")) << c.lines;
        EXPECT_EQ(pixels_of(e, "W0/b"), pixels_of(e, "W0/later")) << c.lines;
    }
}

TEST(PictureSharing, TheOnlyUserWritesWithoutChangingWhatALaterLoadShows) {
    PictureFolder folder;
    const std::string source =
        "global int ca, cl\n*SYSTEM_START\n"
        "layer_create \"a\", file=\"p.png\", order=1\n"
        "layer_edit \"a\", negative=1\n"
        "layer_create \"later\", file=\"p.png\", order=2\n"
        "layer_query \"a\", dest=ca, color_at, px=1, py=1\n"
        "layer_query \"later\", dest=cl, color_at, px=1, py=1\n"
        "end_engine\n";
    ScriptRun run(source, [&](Engine& e) { e.process.project_folder = folder.root(); }, 5);
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("ca"), 0xEFDFCF);
    EXPECT_EQ(run.integer("cl"), file_colour);
}

class PictureCacheTest : public test::LayerTreeTest {
protected:
    PictureCacheTest() { engine().process.project_folder = folder_.root(); }

    LayerRecord& layer(const std::string& path, std::int64_t key) {
        TreeNode* node = create_image_layer(engine(), path, key);
        EXPECT_NE(node, nullptr);
        return make_layer_record(*node);
    }
    PictureFolder folder_;
};

TEST_F(PictureCacheTest, AFileChangedOnDiskIsDecodedAgain) {
    LayerRecord& first = layer("W0/first", 1);
    ASSERT_EQ(load_layer_image(first, "p.png", "layer"), 0);
    // Same size, same place, a later modification time: only the time tells the files apart.
    const std::string path = folder_.root() + "p.png";
    const auto written = fs::last_write_time(path);
    write_file(path, plain_png(0x11, 0x22, 0x33));
    fs::last_write_time(path, written + std::chrono::seconds(2));
    LayerRecord& second = layer("W0/second", 2);
    ASSERT_EQ(load_layer_image(second, "p.png", "layer"), 0);
    EXPECT_NE(first.pixels.get(), second.pixels.get());
    EXPECT_EQ(pixel(first, 1, 1), 0xFF102030u);
    EXPECT_EQ(pixel(second, 1, 1), 0xFF112233u);
}

TEST_F(PictureCacheTest, APictureGoesWithItsLastUserAndMemoryFilesAreNotShared) {
    {
        LayerRecord& a = layer("W0/a", 1);
        LayerRecord& b = layer("W0/b", 2);
        ASSERT_EQ(load_layer_image(a, "p.png", "layer"), 0);
        ASSERT_EQ(load_layer_image(b, "p.png", "layer"), 0);
        const std::weak_ptr<CgBuffer> picture = a.pixels.handle();
        delete_layer(engine(), *find_layer(engine(), "W0/a", LayerKind::image));
        EXPECT_FALSE(picture.expired());
        delete_layer(engine(), *find_layer(engine(), "W0/b", LayerKind::image));
        EXPECT_TRUE(picture.expired()) << "the cache keeps no picture alive";
    }
    // Memory files can be rewritten under the same name: each load decodes its own.
    engine().storage.memory_files[0].push_back({"m.png", FileType::png, plain_png(1, 2, 3)});
    LayerRecord& c = layer("W0/c", 3);
    LayerRecord& d = layer("W0/d", 4);
    ASSERT_EQ(load_layer_image(c, "m.png", "layer"), 0);
    ASSERT_EQ(load_layer_image(d, "m.png", "layer"), 0);
    EXPECT_NE(c.pixels.get(), d.pixels.get());
}

}  // namespace
}  // namespace nv
