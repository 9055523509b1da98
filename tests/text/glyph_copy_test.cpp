/*
 * Tests copy_glyph, which writes a glyph bitmap into a cell of a CG buffer, together with
 * row_colour's top-to-bottom gradient and the side and coverage tables it draws on. The helpers
 * build a bitmap with every bit set, meaning no ink, clear bits to ink rectangles, and fill
 * buffers with one known 32-bit value so untouched pixels stand out. Pixels are compared as native
 * 32-bit values with alpha in the top byte.
 */
#include "text/glyph_copy.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/cg_buffer.h"
#include "text/font_state.h"
#include "text/glyph_tables.h"

namespace nv {
namespace {

// A glyph bitmap for size n with no ink, and a way to ink rectangles of it.
GlyphBitmap blank_glyph(int n) {
    GlyphBitmap g;
    g.valid = true;
    g.side = glyph_side(n);
    g.bits.assign(static_cast<std::size_t>(g.side) * static_cast<std::size_t>(g.row_bytes()), 0xFF);
    return g;
}

void ink(GlyphBitmap& g, int x0, int y0, int x1, int y1) {
    // Bits run from the most significant: x = 0 is bit 0x80 of the row's first byte, x = 9 bit
    // 0x40 of the second.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) g.bits[static_cast<std::size_t>(y * g.row_bytes() + x / 8)] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
}

CgBuffer buffer_of(int w, int h, std::uint32_t fill) {
    CgBuffer b;
    allocate_cg_buffer(b, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memcpy(b.row(y) + 4 * x, &fill, 4);
    return b;
}

std::uint32_t pixel(const CgBuffer& b, int x, int y) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.row(y) + 4 * x, 4);
    return v;
}

TEST(GlyphCopyTest, RowColoursRunFromColourOneToColourTwo) {
    const int red[] = {255, 192, 128, 64, 0};
    const int blue[] = {0, 63, 127, 191, 255};
    for (int r = 0; r < 5; ++r) {
        const std::uint32_t c = row_colour(0xFF0000, 0x0000FF, r, 5);
        EXPECT_EQ(static_cast<int>(c >> 16), red[r]) << "row " << r;
        EXPECT_EQ(static_cast<int>(c & 0xFF), blue[r]) << "row " << r;
        EXPECT_EQ((c >> 8) & 0xFF, 0u);
    }
    EXPECT_EQ(row_colour(0x123456, -1, 3, 5), 0x123456u) << "colour 2 of -1 is colour 1";
    EXPECT_EQ(row_colour(0x123456, 0, 0, 1), 0x123456u) << "a one-row cell uses colour 1";
}

TEST(GlyphCopyTest, AntialiasedOverwriteWritesEveryPixelOfTheCell) {
    GlyphBitmap g = blank_glyph(8);
    ink(g, 0, 0, 4, 4);  // one full 4 x 4 sample: cell pixel (0, 0)
    ink(g, 4, 0, 8, 2);  // half a sample: cell pixel (1, 0)
    CgBuffer b = buffer_of(10, 10, 0x80FFFFFF);
    GlyphStyle s;
    s.size = s.height = 8;
    s.colour1 = 0xFF0000;
    s.colour2 = 0x0000FF;
    // GlyphStyle's default anti-aliases; the one-bit test below has to set antialias to 0.
    ASSERT_TRUE(copy_glyph(g, s, 1, 1, b));
    EXPECT_EQ(pixel(b, 1, 1), 0xFFFF0000u) << "full coverage: opaque row colour";
    EXPECT_EQ(pixel(b, 2, 1), 0x90FF0000u) << "8 of 16 samples: alpha 144";
    // Non-ink pixels get alpha 0 but keep the row colour in their colour bytes.
    EXPECT_EQ(pixel(b, 3, 1), 0x00FF0000u);
    // The bottom row, 7 of 8, takes the gradient's colour for that row and alpha 0 where there is
    // no ink.
    EXPECT_EQ(pixel(b, 1, 8), (row_colour(0xFF0000, 0x0000FF, 7, 8)));
    EXPECT_EQ(pixel(b, 0, 0), 0x80FFFFFFu) << "outside the cell";
    EXPECT_EQ(pixel(b, 9, 9), 0x80FFFFFFu);
}

TEST(GlyphCopyTest, AntialiasedBlendMixesWithTheDestinationAlpha) {
    GlyphBitmap g = blank_glyph(8);
    ink(g, 0, 0, 4, 4);
    CgBuffer b = buffer_of(8, 8, 0x80000000);  // half-transparent black
    GlyphStyle s;
    s.size = s.height = 8;
    s.colour1 = s.colour2 = 0xFFFFFF;
    s.blend = 1;
    ASSERT_TRUE(copy_glyph(g, s, 0, 0, b));
    // a = 256, A = 128: A' = 128 + 256 - 128 - 1 = 255; d = 0 + 255 * 256 / 256 = 255.
    EXPECT_EQ(pixel(b, 0, 0), 0xFFFFFFFFu);
    // No coverage: a = 1, A' = 128; d = 0 + 255 * 1 / 129 = 1.
    EXPECT_EQ(pixel(b, 1, 0), 0x80010101u);
}

TEST(GlyphCopyTest, OneBitCopyPaintsBlackOrLeavesPixelsAlone) {
    GlyphBitmap g = blank_glyph(8);
    ink(g, 0, 0, 1, 8);  // column 0 inked
    GlyphStyle s;
    s.size = s.height = 8;
    s.colour1 = s.colour2 = 0x00FF00;
    s.antialias = 0;
    for (int blend : {0, 1}) {
        s.blend = static_cast<std::uint8_t>(blend);
        CgBuffer b = buffer_of(8, 8, 0x40123456);
        ASSERT_TRUE(copy_glyph(g, s, 0, 0, b));
        // Ink is written opaque in the row colour in both blend modes.
        EXPECT_EQ(pixel(b, 0, 3), 0xFF00FF00u) << "blend " << blend;
        // Without blend a non-ink pixel becomes opaque black; with blend it keeps the buffer's
        // value.
        EXPECT_EQ(pixel(b, 1, 3), blend == 0 ? 0xFF000000u : 0x40123456u) << "blend " << blend;
    }
}

TEST(GlyphCopyTest, CellReachingPastAnEdgeIsNotDrawn) {
    const GlyphBitmap g = blank_glyph(20);
    GlyphStyle s;  // 20 x 20
    // A 20 x 20 cell fits a 50-pixel buffer from 0 to 30, since 30 + 20 = 50; 31 reaches past, and
    // negative starts are refused.
    const struct {
        int x, y;
        bool drawn;
    } cases[] = {{0, 0, true}, {30, 30, true}, {31, 0, false}, {0, 31, false}, {-1, 0, false}, {0, -1, false}};
    for (const auto& c : cases) {
        CgBuffer b = buffer_of(50, 50, 0x11223344);
        EXPECT_EQ(copy_glyph(g, s, c.x, c.y, b), c.drawn) << c.x << "," << c.y;
        // The far corner is checked only for refused cells, which must leave the buffer as filled.
        if (!c.drawn) EXPECT_EQ(pixel(b, 49, 49), 0x11223344u);
    }
}

TEST(GlyphCopyTest, DegenerateCellsDrawNothing) {
    const GlyphBitmap g = blank_glyph(20);
    CgBuffer b = buffer_of(300, 50, 0);
    GlyphStyle s;
    // Size 0 gives an empty cell, so copy_glyph returns false without drawing.
    s.size = 0;
    EXPECT_FALSE(copy_glyph(g, s, 0, 0, b));
    s.size = 40;
    s.height = 0;
    EXPECT_FALSE(copy_glyph(g, s, 0, 0, b));
    s.height = 1;
    s.size = 200;  // fewer than one source row per cell row would divide by zero
    EXPECT_FALSE(copy_glyph(g, s, 0, 0, b));
}

TEST(GlyphTablesTest, SidesAndCoverage) {
    EXPECT_EQ(glyph_side(0), 64);
    EXPECT_EQ(glyph_side(20), 128);
    // Sides stop growing: 256 and 1000 both give 1088.
    EXPECT_EQ(glyph_side(256), 1088);
    EXPECT_EQ(glyph_side(1000), 1088);
    EXPECT_EQ(glyph_tables.coverage_count[0x00], 4 * 256 + 4);
    EXPECT_EQ(glyph_tables.coverage_count[0x5F], 2 * 256);
    EXPECT_EQ(glyph_tables.coverage_alpha[14], 252);
    EXPECT_EQ(glyph_tables.coverage_alpha[15], 255);
}

}  // namespace
}  // namespace nv
