// Fonts through fontconfig (the list, and finding a family's file) and FreeType (one-bit
// renderings), the only place the engine touches either library.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "host/encoding.h"
#include "host/font_rasteriser.h"

namespace nv::host {

// Defined out of line, once, for the two interfaces the header declares.
GlyphFont::~GlyphFont() = default;
FontRasteriser::~FontRasteriser() = default;

namespace {

// Shift-JIS character bytes to one code point, with a converter opened once per rasteriser.
class SjisDecoder {
public:
    // Opens one CP932 to UTF-32LE converter for the rasteriser's whole life. When iconv_open fails
    // it returns (iconv_t)-1, which valid() tests; every multi-byte lookup then answers 0.
    SjisDecoder() : cd_(iconv_open("UTF-32LE", "CP932")) {}
    ~SjisDecoder() {
        if (valid()) iconv_close(cd_);
    }
    SjisDecoder(const SjisDecoder&) = delete;
    SjisDecoder& operator=(const SjisDecoder&) = delete;

    // 0 when the bytes are no character.
    std::uint32_t code_point(std::string_view character) {
        // An empty string or a plain ASCII byte never reaches iconv. For example, "A" (0x41)
        // returns 65.
        if (character.empty()) return 0;
        const auto first = static_cast<std::uint8_t>(character[0]);
        if (character.size() == 1 && first < 0x80) return first;
        if (!valid()) return 0;
        // Resets the converter's state, so a failed or cut conversion from an earlier call cannot
        // affect this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Takes at most two bytes. A single byte of 0x80 or above is converted alone (src_left is
        // 1) and usually yields nothing.
        char in[2] = {character[0], character.size() > 1 ? character[1] : '\0'};
        char* src = in;
        std::size_t src_left = std::min<std::size_t>(character.size(), 2);
        std::uint8_t out[8] = {};
        char* dst = reinterpret_cast<char*>(out);
        std::size_t dst_left = sizeof out;
        iconv(cd_, &src, &src_left, &dst, &dst_left);
        // Fewer than four output bytes means no whole code point came out. The code then reports
        // "no character" rather than a partial value.
        if (dst_left > sizeof out - 4) return 0;
        // Builds the code point from the four little-endian bytes that UTF-32LE produces.
        return static_cast<std::uint32_t>(out[0]) | static_cast<std::uint32_t>(out[1]) << 8 |
               static_cast<std::uint32_t>(out[2]) << 16 | static_cast<std::uint32_t>(out[3]) << 24;
    }

private:
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_;
};

// Owns its FT_Face and frees it on destruction. The decoder is a reference to the rasteriser's
// own, so a font is to be used and destroyed while its rasteriser still lives.
class FreeTypeFont final : public GlyphFont {
public:
    FreeTypeFont(FT_Face face, bool synthetic_bold, SjisDecoder& decoder)
        : face_(face), synthetic_bold_(synthetic_bold), decoder_(decoder) {}
    ~FreeTypeFont() override { FT_Done_Face(face_); }

    void draw(std::string_view character, std::uint8_t* bits, int side) override {
        if (!load(character)) return;
        if (FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_MONO) != 0) return;
        const FT_Bitmap& b = face_->glyph->bitmap;
        if (b.pixel_mode != FT_PIXEL_MODE_MONO) return;
        // The ascender is in 26.6 fixed point, and adding 32 before the shift rounds it to whole
        // pixels. For example, 845/64 (13.2 px) gives (845+32)>>6 = 13, the baseline row of the
        // cell.
        const int baseline = static_cast<int>((face_->size->metrics.ascender + 32) >> 6);
        const int left = face_->glyph->bitmap_left;
        // bitmap_top counts rows up from the baseline to the bitmap's top row. Subtracting it from
        // the baseline gives the row in the cell, which may be negative for tall ink; such rows
        // are skipped below.
        const int top = baseline - face_->glyph->bitmap_top;
        const int row_bytes = side / 8;
        for (int r = 0; r < static_cast<int>(b.rows); ++r) {
            const int y = top + r;
            if (y < 0 || y >= side) continue;
            // Multiplying by the signed pitch also handles FreeType bitmaps stored bottom-up,
            // whose pitch is negative.
            const std::uint8_t* src = b.buffer + static_cast<std::ptrdiff_t>(r) * b.pitch;
            std::uint8_t* dst = bits + static_cast<std::ptrdiff_t>(y) * row_bytes;
            for (int c = 0; c < static_cast<int>(b.width); ++c) {
                // FreeType's mono bitmaps also put the leftmost pixel in bit 7, so source and
                // target use the same bit test.
                if ((src[c >> 3] & (0x80 >> (c & 7))) == 0) continue;
                const int x = left + c;
                if (x < 0 || x >= side) continue;
                // Ink clears the bit in the caller's preset bitmap; pixels outside the square were
                // dropped just above.
                dst[x >> 3] = static_cast<std::uint8_t>(dst[x >> 3] & ~(0x80 >> (x & 7)));
            }
        }
    }

    int advance(std::string_view character) override {
        if (!load(character)) return 0;
        // The pen advance is 26.6 fixed point, rounded to whole pixels the same way as the
        // ascender.
        return static_cast<int>((face_->glyph->advance.x + 32) >> 6);
    }

private:
    // Loads the character's outline into the face's glyph slot; false when the face lacks it.
    bool load(std::string_view character) {
        // Code 0 means the decoder found no character, and glyph index 0 is FreeType's missing
        // glyph. Either makes draw() leave the bitmap untouched and advance() return 0.
        const std::uint32_t code = decoder_.code_point(character);
        if (code == 0) return false;
        const FT_UInt index = FT_Get_Char_Index(face_, code);
        if (index == 0) return false;
        // FT_LOAD_NO_BITMAP forces the outline even where the face has embedded bitmaps, so
        // FT_GlyphSlot_Embolden (which works on outlines) and mono rendering act on it.
        if (FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return false;
        if (synthetic_bold_) FT_GlyphSlot_Embolden(face_->glyph);
        return true;
    }

    FT_Face face_;
    bool synthetic_bold_;
    SjisDecoder& decoder_;
};

// Returns the n-th family name fontconfig stores for the pattern, which may hold names in several
// languages. It returns an empty string when there is none; families() relies on that to end its
// loop.
std::string family_name(FcPattern* p, int n) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(p, FC_FAMILY, n, &name) != FcResultMatch || name == nullptr) return {};
    return reinterpret_cast<const char*>(name);
}

class FreeTypeRasteriser final : public FontRasteriser {
public:
    // If either library fails to start, its pointer stays null. families() then returns an empty
    // list and open() returns nullptr, instead of either one failing.
    FreeTypeRasteriser() {
        config_ = FcInitLoadConfigAndFonts();
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    }
    ~FreeTypeRasteriser() override {
        if (library_ != nullptr) FT_Done_FreeType(library_);
        if (config_ != nullptr) FcConfigDestroy(config_);
    }
    FreeTypeRasteriser(const FreeTypeRasteriser&) = delete;
    FreeTypeRasteriser& operator=(const FreeTypeRasteriser&) = delete;

    std::vector<FontFamily> families() override {
        std::vector<FontFamily> list;
        if (config_ == nullptr) return list;
        // An empty pattern matches every installed face; the object set limits each result to
        // family, spacing and language.
        FcPattern* all = FcPatternCreate();
        FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_LANG, nullptr);
        FcFontSet* fonts = FcFontList(config_, all, fields);
        FcObjectSetDestroy(fields);
        FcPatternDestroy(all);
        if (fonts == nullptr) return list;

        // One entry per family, Japanese when any of its faces covers Japanese, fixed-pitch
        // when all of them are.
        struct Merged {
            std::vector<std::string> names;
            bool japanese = false;
            bool fixed = true;
        };
        // Keyed by the UTF-8 first name, so each family appears once and the list comes out in the
        // map's sorted order, which is stable between calls.
        std::map<std::string, Merged> by_name;
        for (int i = 0; i < fonts->nfont; ++i) {
            FcPattern* p = fonts->fonts[i];
            const std::string first = family_name(p, 0);
            if (first.empty()) continue;
            Merged& m = by_name[first];
            // Only the first face seen for a family supplies its names; later faces only add to
            // the two flags.
            if (m.names.empty()) {
                for (int n = 0;; ++n) {
                    std::string name = family_name(p, n);
                    if (name.empty()) break;
                    m.names.push_back(std::move(name));
                }
            }
            FcLangSet* langs = nullptr;
            if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) == FcResultMatch &&
                FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual) {
                m.japanese = true;
            }
            // A face that reports no spacing counts as proportional. Faces at FC_DUAL or above
            // keep the family fixed-pitch, so dual-width CJK faces count as fixed.
            int spacing = FC_PROPORTIONAL;
            FcPatternGetInteger(p, FC_SPACING, 0, &spacing);
            if (spacing < FC_DUAL) m.fixed = false;
        }
        FcFontSetDestroy(fonts);
        for (auto& [first, m] : by_name) {
            FontFamily f;
            f.name = utf8_to_sjis(first);
            // Name 0 is the family's name, and every later one becomes an alias, converted to
            // Shift-JIS. Characters with no Shift-JIS form turn into "?".
            for (std::size_t n = 1; n < m.names.size(); ++n) f.aliases.push_back(utf8_to_sjis(m.names[n]));
            f.japanese = m.japanese;
            f.fixed_pitch = m.fixed;
            list.push_back(std::move(f));
        }
        return list;
    }

    std::unique_ptr<GlyphFont> open(std::string_view name, int height, bool bold) override {
        if (config_ == nullptr || library_ == nullptr || height <= 0) return nullptr;
        const std::string family = sjis_to_utf8(name);
        FcPattern* want = FcPatternCreate();
        FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(want, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(want, FC_SLANT, FC_SLANT_ROMAN);
        // Both substitution steps fill in the configured and default properties before matching.
        // FcFontMatch returns the closest installed font, so a name that is not installed can
        // still open another family.
        FcConfigSubstitute(config_, want, FcMatchPattern);
        FcDefaultSubstitute(want);
        FcResult result = FcResultNoMatch;
        FcPattern* found = FcFontMatch(config_, want, &result);
        FcPatternDestroy(want);
        if (found == nullptr) return nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        int weight = FC_WEIGHT_REGULAR;
        FcBool embolden = FcFalse;
        // A property the match lacks keeps the default set above: not emboldened, index 0, regular
        // weight.
        FcPatternGetBool(found, FC_EMBOLDEN, 0, &embolden);
        const bool have_file = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch;
        FcPatternGetInteger(found, FC_INDEX, 0, &index);
        FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
        FT_Face face = nullptr;
        const bool opened = have_file && FT_New_Face(library_, reinterpret_cast<const char*>(file), index, &face) == 0;
        // The file string belongs to the matched pattern, so the face is opened before the pattern
        // is destroyed.
        FcPatternDestroy(found);
        if (!opened) return nullptr;

        // The height is the whole cell, ascent plus descent, as the drawing code expects.
        FT_Size_RequestRec request{};
        // The height is in 26.6 units; a 16-pixel cell asks for 1024.
        request.type = FT_SIZE_REQUEST_TYPE_CELL;
        request.height = static_cast<FT_Long>(height) << 6;
        if (FT_Request_Size(face, &request) != 0) {
            FT_Done_Face(face);
            return nullptr;
        }
        // Without a bold face the regular one is thickened, as the system's fonts are; the
        // match reports the asked weight then, with the embolden flag set.
        const bool thicken = bold && (embolden == FcTrue || weight < FC_WEIGHT_DEMIBOLD);
        return std::make_unique<FreeTypeFont>(face, thicken, decoder_);
    }

private:
    FcConfig* config_ = nullptr;
    FT_Library library_ = nullptr;
    // One decoder, shared by every font this rasteriser opens.
    SjisDecoder decoder_;
};

}  // namespace

// The only way to get the fontconfig/FreeType implementation; the classes above are local to this
// file.
std::unique_ptr<FontRasteriser> make_system_font_rasteriser() { return std::make_unique<FreeTypeRasteriser>(); }

}  // namespace nv::host
