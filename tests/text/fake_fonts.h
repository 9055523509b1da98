// A font rasteriser for the text tests: listed families chosen by the test, characters drawn as
// a filled box (or nothing for a space), and a count of the fonts made.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "host/font_rasteriser.h"
#include "text/font_list.h"

namespace nv::test {

struct FakeFontLog {
    int fonts_made = 0;
    int last_height = 0;
    bool fail_open = false;
    int ink_width = 12;   // width of the box drawn for a character, in bitmap pixels
    int ink_top = 8;      // first inked row
};

class FakeGlyphFont final : public host::GlyphFont {
public:
    explicit FakeGlyphFont(FakeFontLog& log) : log_(log) {}
    void draw(std::string_view character, std::uint8_t* bits, int side) override {
        if (character == " ") return;
        for (int y = log_.ink_top; y < side && y < log_.ink_top + 16; ++y) {
            for (int x = 0; x < log_.ink_width && x < side; ++x) {
                bits[y * (side / 8) + x / 8] = static_cast<std::uint8_t>(bits[y * (side / 8) + x / 8] & ~(0x80 >> (x % 8)));
            }
        }
    }

private:
    FakeFontLog& log_;
};

class FakeRasteriser final : public host::FontRasteriser {
public:
    FakeRasteriser(std::vector<host::FontFamily> families, FakeFontLog& log) : families_(std::move(families)), log_(log) {}
    std::vector<host::FontFamily> families() override { return families_; }
    std::unique_ptr<host::GlyphFont> open(std::string_view, int height, bool) override {
        if (log_.fail_open) return nullptr;
        ++log_.fonts_made;
        log_.last_height = height;
        return std::make_unique<FakeGlyphFont>(log_);
    }

private:
    std::vector<host::FontFamily> families_;
    FakeFontLog& log_;
};

inline host::FontFamily family(std::string name, bool fixed_pitch, bool japanese = true) {
    host::FontFamily f;
    f.name = std::move(name);
    f.fixed_pitch = fixed_pitch;
    f.japanese = japanese;
    return f;
}

// Gives the engine the fake fonts and builds its font list from them.
inline void use_fake_fonts(Engine& e, std::vector<host::FontFamily> families, FakeFontLog& log) {
    e.text.rasteriser = std::make_unique<FakeRasteriser>(std::move(families), log);
    build_font_list(e);
}

}  // namespace nv::test
