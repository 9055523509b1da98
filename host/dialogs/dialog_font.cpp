/*
 * Measures, wraps and draws dialog text with one system face rendered at four times the target
 * size. open picks the face. glyph renders each Shift-JIS character once into a one-bit bitmap and
 * caches it with its advance. width, wrap and line_image all measure in four-times units and
 * divide by four only at the end. line_image turns each pixel's 4 x 4 samples into 0..255 coverage
 * and caches the result per line, and draw blends that coverage onto a canvas. Both caches keep
 * every entry for the font's lifetime and are keyed by the character or line bytes.
 */
#include "host/dialogs/dialog_font.h"

#include <algorithm>
#include <array>

namespace nv::host {

namespace {

// Every advance, wrap limit and glyph bitmap in this file is in these quarter-pixel units, and
// dividing by this constant gives canvas pixels.
constexpr int oversampling = 4;  // renderings are four times the size, 4 x 4 samples a pixel

bool is_cp932_lead(std::uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// Characters that end a phrase: a line may not start with one, so it stays on the line before
// even when that line is then a little too long.
bool closes_phrase(std::string_view c) {
    // Entries are compared whole with the pieces sjis_characters returns, so each two-byte entry
    // must be one complete code page 932 character and each other entry a single byte.
    static constexpr std::array<std::string_view, 14> closing = {
        "\x81\x41", "\x81\x42", "\x81\x43", "\x81\x44", "\x81\x76", "\x81\x78", "\x81\x6A",
        "\x81\x49", "\x81\x48", ",", ".", "!", "?", ")",
    };  // 、。，．」』）！？
    return std::find(closing.begin(), closing.end(), c) != closing.end();
}

// Installed faces in the order dialogs want them: gothic faces that cover Japanese first.
constexpr std::array<std::string_view, 4> preferred_faces = {
    "IPAPGothic", "IPAGothic", "Noto Sans CJK JP", "Noto Sans Mono CJK JP"};

}  // namespace

// The text is walked from the front only, because a second byte can fall in the lead ranges and
// cannot be judged on its own. An empty text gives an empty vector.
std::vector<std::string_view> sjis_characters(std::string_view text) {
    std::vector<std::string_view> characters;
    for (std::size_t i = 0; i < text.size();) {
        // A lead byte that is the last byte of the text becomes a one-byte character rather than
        // reading past the end.
        const std::size_t length = is_cp932_lead(static_cast<std::uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
        characters.push_back(text.substr(i, length));
        i += length;
    }
    return characters;
}

std::unique_ptr<DialogFont> DialogFont::open(FontRasteriser& fonts, int pixel_height) {
    // A non-positive height is refused before the rasteriser is asked anything.
    if (pixel_height <= 0) return nullptr;
    const std::vector<FontFamily> families = fonts.families();
    std::vector<std::string> candidates;
    // Preferred names are kept only when installed, and in their listed order.
    for (std::string_view name : preferred_faces) {
        if (std::any_of(families.begin(), families.end(), [name](const FontFamily& f) { return f.name == name; })) {
            candidates.emplace_back(name);
        }
    }
    for (const FontFamily& f : families) {
        if (f.japanese) candidates.push_back(f.name);
    }
    // This last pass adds every family, so every installed face is tried in the end; names already
    // added by the earlier passes appear again and are simply tried again.
    for (const FontFamily& f : families) candidates.push_back(f.name);
    for (const std::string& name : candidates) {
        // The face is opened at four times the requested height so glyphs can later be reduced by
        // 4 x 4 sampling. The first face that opens is used.
        std::unique_ptr<GlyphFont> face = fonts.open(name, oversampling * pixel_height, false);
        if (face != nullptr) return std::make_unique<DialogFont>(std::move(face), pixel_height);
    }
    return nullptr;
}

// side_ example: pixel_height 13 gives 4*13*5/4 = 65, which rounds up to the next multiple of 8,
// 72, so each bitmap row is a whole 9 bytes.
DialogFont::DialogFont(std::unique_ptr<GlyphFont> face, int pixel_height)
    : face_(std::move(face)),
      height_(pixel_height),
      // A quarter more than the cell leaves room for ink past a character's advance.
      side_((oversampling * pixel_height * 5 / 4 + 7) / 8 * 8) {}

// The returned reference stays valid as more glyphs are added, because unordered_map does not move
// its elements when it rehashes.
const DialogFont::Glyph& DialogFont::glyph(std::string_view character) {
    auto found = glyphs_.find(std::string(character));
    if (found != glyphs_.end()) return found->second;
    Glyph g;
    // The bitmap starts as all 0xFF, meaning no ink, because the rasteriser marks ink with 0 bits.
    // It has side_ rows of side_/8 bytes.
    g.bits.assign(static_cast<std::size_t>(side_) * static_cast<std::size_t>(side_ / 8), 0xFF);
    face_->draw(character, g.bits.data(), side_);
    g.advance = face_->advance(character);
    // When the face reports no advance, a two-byte character gets a full cell and a single byte
    // half a cell, in four-times units. At height 16 that is 64 or 32.
    if (g.advance <= 0) g.advance = oversampling * (character.size() >= 2 ? height_ : height_ / 2);
    return glyphs_.emplace(std::string(character), std::move(g)).first->second;
}

int DialogFont::width(std::string_view line) {
    int advance = 0;
    for (std::string_view c : sjis_characters(line)) advance += glyph(c).advance;
    // The total is rounded up to whole pixels: advances summing to 130 give (130+3)/4 = 33.
    return (advance + oversampling - 1) / oversampling;
}

std::vector<std::string> DialogFont::wrap(std::string_view text, int max_width) {
    std::vector<std::string> lines;
    // The limit is compared with four-times advances. A width below 1 counts as 1.
    const int limit = std::max(max_width, 1) * oversampling;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find('\n', begin);
        std::string_view paragraph = text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
        // Each newline starts a new paragraph, and a carriage return just before it is dropped. An
        // empty paragraph still emits one empty line.
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);

        const std::vector<std::string_view> chars = sjis_characters(paragraph);
        const auto emit = [&](std::size_t from, std::size_t to) {
            std::string line;
            for (std::size_t i = from; i < to; ++i) line += chars[i];
            lines.push_back(std::move(line));
        };
        std::size_t line_begin = 0;
        int line_width = 0;
        constexpr std::size_t no_space = std::string_view::npos;
        std::size_t last_space = no_space;  // in the current line
        for (std::size_t i = 0; i < chars.size(); ++i) {
            const bool space = chars[i] == " ";
            const int advance = glyph(chars[i]).advance;
            // A break happens only when the line already holds a character, this one would pass
            // the limit, and it may start a line. A single over-wide character, or closing
            // punctuation, therefore overflows instead of breaking.
            if (i > line_begin && line_width + advance > limit && !closes_phrase(chars[i])) {
                if (space) {
                    // The space that does not fit ends the line and is dropped.
                    emit(line_begin, i);
                    line_begin = i + 1;
                    line_width = 0;
                    last_space = no_space;
                    continue;
                }
                // After the line's last space (which is dropped), else before this character.
                const std::size_t cut = last_space != no_space ? last_space : i;
                emit(line_begin, cut);
                // The line restarts just past the dropped space, or, with no space, at the
                // character that did not fit.
                line_begin = last_space != no_space ? cut + 1 : cut;
                line_width = 0;
                // When the cut is at an earlier space, the characters between it and i move to the
                // new line, so their advances are summed again before i's own advance is added
                // below.
                for (std::size_t k = line_begin; k < i; ++k) line_width += glyph(chars[k]).advance;
                last_space = no_space;
            }
            // Only spaces inside the current line are remembered; each break resets this.
            if (space) last_space = i;
            line_width += advance;
        }
        // The rest of the paragraph, even when empty, always becomes a line.
        emit(line_begin, chars.size());
        if (end == std::string_view::npos) break;
        begin = end + 1;
    }
    return lines;
}

const DialogFont::LineImage& DialogFont::line_image(std::string_view line) {
    auto found = lines_.find(std::string(line));
    if (found != lines_.end()) return found->second;
    const std::vector<std::string_view> chars = sjis_characters(line);
    int total = 0;
    for (std::string_view c : chars) total += glyph(c).advance;
    LineImage image;
    // The width is the summed advances plus one glyph cell of overhang, in pixels, plus one. A
    // total of 130 with side_ 80 gives (130+80)/4 + 1 = 53.
    image.width = (total + side_) / oversampling + 1;
    // Every four bitmap rows fall on one output row, so the image is side_/4 pixels tall.
    const int rows = side_ / oversampling;
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(rows), 0);
    const int row_bytes = side_ / 8;
    int pen = 0;
    for (std::string_view c : chars) {
        const Glyph& g = glyph(c);
        for (int gy = 0; gy < side_; ++gy) {
            const std::uint8_t* row = g.bits.data() + static_cast<std::ptrdiff_t>(gy) * row_bytes;
            std::uint8_t* out = samples.data() + static_cast<std::ptrdiff_t>(gy / oversampling) * image.width;
            for (int b = 0; b < row_bytes; ++b) {
                // Inverting turns ink into 1 bits, and a byte with no ink is skipped whole.
                const auto ink = static_cast<std::uint8_t>(~row[b]);
                if (ink == 0) continue;
                for (int bit = 0; bit < 8; ++bit) {
                    if ((ink & (0x80 >> bit)) == 0) continue;
                    const int x = (pen + b * 8 + bit) / oversampling;
                    // Each ink bit adds one sample to the pixel it falls in, and bits past the
                    // right edge are dropped. Overlapping glyphs can add more than 16 samples to a
                    // pixel.
                    if (x < image.width) ++out[x];
                }
            }
        }
        pen += g.advance;
    }
    image.coverage.resize(samples.size());
    constexpr int full = oversampling * oversampling;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The count is capped at 16 before scaling to 0..255: 8 samples give 8*255/16 = 127, and
        // 16 or more give 255.
        image.coverage[i] = static_cast<std::uint8_t>(std::min<int>(samples[i], full) * 255 / full);
    }
    return lines_.emplace(std::string(line), std::move(image)).first->second;
}

void DialogFont::draw(Canvas& canvas, int x, int y, std::string_view line, std::uint32_t colour, const Rect& clip) {
    const LineImage& image = line_image(line);
    // The row count is recovered from the coverage size. Pixels with zero coverage are skipped,
    // and blend leaves pixels outside clip untouched.
    const int rows = image.width == 0 ? 0 : static_cast<int>(image.coverage.size()) / image.width;
    for (int py = 0; py < rows; ++py) {
        for (int px = 0; px < image.width; ++px) {
            const std::uint8_t c = image.coverage[static_cast<std::size_t>(py) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(px)];
            if (c != 0) canvas.blend(x + px, y + py, colour, c, clip);
        }
    }
}

}  // namespace nv::host
