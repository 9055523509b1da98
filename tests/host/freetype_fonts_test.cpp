// The system rasteriser on this machine: the IPA fonts the engine's Japanese face names map to.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/encoding.h"
#include "host/font_rasteriser.h"

namespace nv::host {
namespace {

// Converts a UTF-8 literal into the Shift-JIS bytes that draw takes and that the family aliases
// are compared in; the char8_t data is reinterpreted as char byte for byte.
std::string sjis(std::u8string_view utf8) {
    return utf8_to_sjis(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

// Counts clear bits as ink, because the buffer starts as all ones (0xFF) and drawing clears one
// bit for each inked pixel; for example, a byte of 0xF0 adds 4.
int ink_bits(const std::vector<std::uint8_t>& bits) {
    int n = 0;
    for (std::uint8_t b : bits) n += 8 - __builtin_popcount(b);
    return n;
}

TEST(FreeTypeFontsTest, ListsJapaneseFamiliesAndDrawsOneBitInk) {
    auto fonts = make_system_font_rasteriser();
    const std::vector<FontFamily> list = fonts->families();
    const auto gothic = std::find_if(list.begin(), list.end(), [](const FontFamily& f) { return f.name == "IPAGothic"; });
    if (gothic == list.end()) GTEST_SKIP() << "fonts-ipafont-gothic is not installed";
    EXPECT_TRUE(gothic->japanese);
    EXPECT_TRUE(gothic->fixed_pitch);
    EXPECT_NE(std::find(gothic->aliases.begin(), gothic->aliases.end(), sjis(u8"IPAゴシック")),
              gothic->aliases.end());
    const auto pgothic = std::find_if(list.begin(), list.end(), [](const FontFamily& f) { return f.name == "IPAPGothic"; });
    if (pgothic != list.end()) EXPECT_FALSE(pgothic->fixed_pitch);

    // Each row is side / 8 = 16 bytes, so the bitmap is 128 * 128 / 8 = 2048 bytes, all set to
    // 0xFF, meaning no ink.
    constexpr int side = 128;  // the bitmap for size 20, rendered at 80 pixels
    std::vector<std::uint8_t> bits(side * side / 8, 0xFF);
    auto font = fonts->open("IPAGothic", 80, false);
    ASSERT_NE(font, nullptr);
    font->draw(sjis(u8"あ"), bits.data(), side);
    const int regular = ink_bits(bits);
    // 400 ink pixels is only a floor that an empty or failed draw could not reach.
    EXPECT_GT(regular, 400);
    // The ink stays inside the 80 x 80 cell.
    for (int y = 0; y < side; ++y)
        for (int x = 80; x < side; ++x) EXPECT_TRUE(bits[static_cast<std::size_t>(y * side / 8 + x / 8)] & (0x80 >> (x % 8))) << x << "," << y;

    // The buffer is refilled before each draw because draw only clears bits; a space should then
    // leave every bit set.
    std::fill(bits.begin(), bits.end(), 0xFF);
    font->draw(" ", bits.data(), side);
    EXPECT_EQ(ink_bits(bits), 0);

    auto bold = fonts->open("IPAGothic", 80, true);
    ASSERT_NE(bold, nullptr);
    bold->draw(sjis(u8"あ"), bits.data(), side);
    // The bold face is measured against the regular count from the same size and character, so any
    // thickening shows up as more cleared bits.
    EXPECT_GT(ink_bits(bits), regular) << "bold is thickened";
}

}  // namespace
}  // namespace nv::host
