// nvdump on save files, run as a program: the listing of blocks and records, a layer record's
// picture written as PNG, and damaged files described without a crash.
#ifdef NERIVO_NVPACK

#include <gtest/gtest.h>

#include "host/headless/png_writer.h"
#include "save/save_test_support.h"
#include "support/run_program.h"

namespace nv {
namespace {

// The nvdump program is looked for in the same folder as the nvpack program named by
// NERIVO_NVPACK, so both must be built side by side.
std::string nvdump_program() { return (std::filesystem::path(NERIVO_NVPACK).parent_path() / "nvdump").string(); }

test::ProgramResult nvdump(const std::string& arguments) {
    // Standard error is redirected into standard output, so the messages the damage cases look for
    // appear in output alongside any listing.
    return test::run_program(test::quoted(nvdump_program()) + " " + arguments + " 2>&1");
}

// Builds a variable record. The callback writes the values through the writer, finish runs only
// after all of them, and the payload is wrapped as a record of the variable kind. dims gives the
// shape, and is empty for a single element, as the text case shows.
save::Record variable_record(save::ValueType type, std::vector<std::int32_t> dims,
                             const std::function<void(save::VariablePayloadWriter&)>& values) {
    std::vector<std::uint8_t> payload;
    save::VariablePayloadWriter w(payload, type, dims);
    values(w);
    w.finish();
    return test::raw_record(save::RecordKind::variable, payload);
}

TEST(NvdumpSave, ListsBlocksAndWritesPictures) {
    const std::string folder = test::make_temp_folder("nvdump-save");
    const std::vector<std::uint8_t> pixels = {1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 128,
                                              10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 1};
    save::LayerImageFields fields;
    fields.width = 3;
    fields.height = 2;
    fields.x = -5;
    std::vector<std::uint8_t> picture = save::layer_image_prefix(fields);
    picture.insert(picture.end(), pixels.begin(), pixels.end());
    // Block numbers are given out of order and with gaps (1, 2, 9, 4). The listing must still
    // report 4 blocks, and block 9 is the one decoded as a picture below.
    const auto file = test::save_file({
        {1, variable_record(save::ValueType::integer, {3}, [](auto& w) { w.integer(1); w.integer(-2); w.integer(3); })},
        {2, variable_record(save::ValueType::text, {}, [](auto& w) { w.text("\x93\xfa\x96\x7b\x8c\xea"); })},  // 日本語
        {9, test::raw_record(save::RecordKind::layer_image, picture)},
        {4, variable_record(save::ValueType::real, {2, 10}, [](auto& w) { for (int i = 0; i < 20; ++i) w.real(i / 4.0); })},
    });
    test::write_bytes(folder + "f.sd", file);

    const auto listing = nvdump(test::quoted(folder + "f.sd"));
    ASSERT_EQ(listing.status, 0) << listing.output;
    // Each piece may appear anywhere in the output. The integer line must end right after its
    // three values, and the real array of 2 x 10 = 20 values must be shortened to a line that
    // names 4 values left out.
    for (const char* expected : {"save file, version 192: 4 blocks stored", "block 1 at 4112: variable",
                                 "int [3] = 1, -2, 3\n", "str, one element = \"日本語\"", "block 9 at",
                                 "layer image", "picture 3 x 2; saved at x -5", "real [2, 10] = 0, 0.25, 0.5",
                                 "(4 more)"}) {
        EXPECT_NE(listing.output.find(expected), std::string::npos) << expected << "\n" << listing.output;
    }

    // Both ways of addressing block 9 must decode to the same picture, and each pass overwrites
    // the same PNG file.
    for (const char* block : {":9", ":9:1"}) {
        const auto decoded = nvdump("--decode " + test::quoted(folder + "f.sd" + block) + " " + test::quoted(folder + "p.png"));
        ASSERT_EQ(decoded.status, 0) << decoded.output;
        std::vector<std::uint8_t> bgra;
        int w = 0, h = 0;
        ASSERT_TRUE(host::read_png(folder + "p.png", bgra, w, h));
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        std::vector<std::uint8_t> shown = pixels;  // opaque, as a loaded picture is shown
        // Every fourth byte from index 3 is an alpha byte. Setting each one to 255 turns the
        // second pixel's 0 and the third's 128 into 255, while the colour bytes stay as written.
        for (std::size_t i = 3; i < shown.size(); i += 4) shown[i] = 255;
        EXPECT_EQ(bgra, shown);
    }
    // Block 1 holds integers, so decoding it as a picture must end with status 1 and a message
    // saying what the block holds instead.
    const auto not_picture = nvdump("--decode " + test::quoted(folder + "f.sd:1") + " " + test::quoted(folder + "q.png"));
    EXPECT_EQ(not_picture.status, 1);
    EXPECT_NE(not_picture.output.find("holds a variable"), std::string::npos) << not_picture.output;
    std::filesystem::remove_all(folder);
}

TEST(NvdumpSave, DescribesDamageWithoutCrashing) {
    const std::string folder = test::make_temp_folder("nvdump-save");
    // Each damaged file below starts from this valid two-block file, so each failure comes from
    // the one change made to it.
    const auto good = test::save_file({{1, test::integer_record(5)}, {2, test::integer_record(6)}});
    std::vector<std::uint8_t> past_end = good;
    past_end[save::table_offset + 1] = 0x70;  // block 1 far past the end
    std::vector<std::uint8_t> not_inflating = good;
    // This flips bits in a byte past offset 4112, where the listing test shows block 1 starts, so
    // the block's stored data no longer decompresses.
    not_inflating[4112 + 16 + 2] ^= 0x55;
    std::vector<std::uint8_t> bad_payload = test::save_file(
        {{3, test::raw_record(save::RecordKind::variable, {3, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 1, 0})}});
    struct Case {
        std::vector<std::uint8_t> file;
        const char* message;
    };
    // Each case fails at a different stage of reading: the opening signature, a file cut to its
    // first 64 bytes, a table entry pointing outside the file, stored data that will not
    // decompress, and a record whose payload is too short for its own fields.
    const Case cases[] = {
        {{'G', 'I', 'F', '8'}, "does not start with NVSD"},
        {std::vector<std::uint8_t>(good.begin(), good.begin() + 64), "cut short"},
        {past_end, "past the end of the file"},
        {not_inflating, "does not inflate"},
        {bad_payload, "the payload ends inside its fields"},
    };
    for (const Case& c : cases) {
        test::write_bytes(folder + "d.sd", c.file);
        const auto r = nvdump(test::quoted(folder + "d.sd"));
        // Damage must end the listing with status 1 and a message, not a crash. Decoding block 1
        // of the same file must fail the same way, even where block 1 is not the damaged part or
        // does not exist.
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.message << "\n" << r.output;
        const auto d = nvdump("--decode " + test::quoted(folder + "d.sd:1") + " " + test::quoted(folder + "d.png"));
        EXPECT_EQ(d.status, 1) << d.output;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace nv

#endif
