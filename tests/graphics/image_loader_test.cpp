// The name probe and the image load dispatch, with the files held as memory files.
#include "graphics/image_loader.h"
#include "support/picture_files.h"
#include "tests/graphics/decoder_test_support.h"

namespace nv::test {
namespace {

// Each test registers names in the engine's first memory-file list through add_file, then probes
// or loads names against that list.
class ImageLoader : public DecoderTest {
protected:
    // A file holds a single placeholder byte unless the test passes real data.
    void add_file(const std::string& name, FileType type, std::vector<std::uint8_t> data = {1}) {
        engine_.engine().storage.memory_files[0].push_back({name, type, std::move(data)});
    }
    // Probes the name as an image and checks the return code against expect (0 when found, 1 when
    // nothing matched in these tests). It then returns whatever name the probe settled on.
    std::string probe(std::string_view name, int expect = 0) {
        FileRequest request;
        std::string resolved;
        EXPECT_EQ(probe_name(request, resolved, name, ProbeKind::image), expect) << name;
        return resolved;
    }
};

TEST_F(ImageLoader, ProbeTriesTheImageOrderAndTakesTheFirstFound) {
    add_file("bg\\title.jpg", FileType::jpeg);
    add_file("bg\\title.gif", FileType::gif);
    // The forward slash and the capital letter still find the lower-case backslash name, and with
    // the default order the .jpg is found before the .gif.
    EXPECT_EQ(probe("bg/Title"), "bg\\title.jpg");
    engine_.engine().config.image_search_order = {4, 3, 0, 0, 0, 0, 0, 0};
    // Putting 4 ahead of 3 in the search order makes the .gif the first hit.
    EXPECT_EQ(probe("bg/Title"), "bg\\title.gif");
    engine_.engine().config.image_search_order = {3, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(probe("bg/other", 1), "bg\\other.jpg");  // only ".jpg" was tried
}

TEST_F(ImageLoader, ProbeEndingsAndLetterCase) {
    add_file("a.png", FileType::png);
    add_file("b.jpeg.bmp", FileType::bmp);
    add_file("c.psd.png", FileType::png);
    EXPECT_EQ(probe("A.PNG"), "a.png");        // lower-cased and looked up as it stands
    EXPECT_EQ(probe("b.jpeg"), "b.jpeg.bmp");  // ".jpeg" is no recognised ending
    EXPECT_EQ(probe("c.psd"), "c.psd.png");
    // A miss returns 1 and leaves the name as it was tried in resolved.
    EXPECT_EQ(probe("missing.bmp", 1), "missing.bmp");
    FileRequest request;
    std::string resolved;
    add_file("s.ogg", FileType::ogg);
    // The sound probe uses its own endings, so the bare name S finds s.ogg.
    EXPECT_EQ(probe_name(request, resolved, "S", ProbeKind::sound), 0);
    EXPECT_EQ(resolved, "s.ogg");
}

TEST_F(ImageLoader, LoadCleansTransparentPixels) {
    add_file("pic.bmp", FileType::bmp, small_bmp());
    LayerImage image;
    ASSERT_EQ(load_image(image, "pic", "layer"), 0);
    EXPECT_TRUE(image.alpha_flag);
    // Pixel 0 of the small bitmap is replaced by transparent_pixel, while pixel 1 keeps
    // 0x80030201.
    EXPECT_EQ(pixel_at(image, 0, 0), transparent_pixel);
    EXPECT_EQ(pixel_at(image, 1, 0), 0x80030201u);
}

TEST_F(ImageLoader, EmptyOrMissingNamesGiveOneTransparentBlackPixel) {
    for (const char* name : {"", "nothing"}) {
        LayerImage image;
        // Set beforehand so the test shows that loading an empty or missing name clears it.
        image.alpha_flag = true;
        ASSERT_EQ(load_image(image, name, "layer"), 0) << name;
        EXPECT_EQ(image.buffer.width, 1);
        EXPECT_EQ(image.buffer.height, 1);
        EXPECT_EQ(pixel_at(image, 0, 0), 0u);
        EXPECT_FALSE(image.alpha_flag);
        // Neither case leaves an error behind.
        EXPECT_EQ(take_error(), 0u);
    }
}

TEST_F(ImageLoader, FailuresReportTheirNumbers) {
    struct Case {
        const char* name;
        FileType type;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"x.png", FileType::wav, 100030},  // a sound stored under an image name
        {"y.bmp", FileType::psd, 100220},
        {"z.jpg", FileType::jpeg, 100210},
        {"w.gif", FileType::gif, 100215},
        {"v.bmp", FileType::bmp, 100070},
        {"u.png", FileType::png, 100200},
    };
    for (const Case& c : cases) {
        // Four junk bytes under each type make that load fail, and each failure leaves its own
        // error number for take_error.
        add_file(c.name, c.type, {0, 1, 2, 3});
        LayerImage image;
        EXPECT_NE(load_image(image, c.name, "layer"), 0) << c.name;
        EXPECT_EQ(take_error(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace nv::test
