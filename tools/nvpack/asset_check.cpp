/*
 * Examines the bytes of image and sound files for what the engine refuses or shows differently,
 * and reports each case as an AssetFinding with the problem, the fix and whether it stops the
 * game. inspect_asset picks one inspector by the name's ending. Each inspector walks its format's
 * header and chunk or block structure and appends to a shared vector. Photoshop files are refused
 * by name alone, and is_inspected_asset accepts the same endings so that callers can skip reading
 * other files.
 */
#include "tools/nvpack/asset_check.h"

#include <cmath>
#include <cstdio>

#include "storage/names.h"

namespace nv::nvpack {

namespace {

// Returns 0 when the value would run past the end, so in a short file the missing fields read as
// zero rather than out of range.
std::uint32_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
    return at + 2 <= b.size() ? static_cast<std::uint32_t>(b[at] | b[at + 1] << 8) : 0;
}

std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
    return at + 4 <= b.size() ? u16_at(b, at) | u16_at(b, at + 2) << 16 : 0;
}

std::uint32_t be32_at(std::span<const std::uint8_t> b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// The name is compared after lowered_name, so the endings passed in are all written in lower case.
bool ends_with(const std::string& name, const char* ending) {
    const std::string lowered = lowered_name(name);
    const std::string_view e(ending);
    return lowered.size() >= e.size() && lowered.compare(lowered.size() - e.size(), e.size(), e) == 0;
}

// Bitmaps: the engine reads bottom-up Windows bitmaps without run-length compression, and takes
// the four bytes of a 32-bit pixel as blue, green, red and alpha whatever masks the file gives.
void inspect_bmp(const std::string& name, std::span<const std::uint8_t> b, std::vector<AssetFinding>& out) {
    // 30 bytes reach the bits-per-pixel field; in a file shorter than 34 bytes, the compression
    // field then reads as 0.
    if (b.size() < 30 || b[0] != 'B' || b[1] != 'M') {
        out.push_back({name, "refused: not a BMP file, or cut short", "save it again as a BMP or a PNG", true});
        return;
    }
    // Fields after the 14-byte file header: header size at 14, height at 22 read as signed, bits
    // per pixel at 28, compression at 30 (1 and 2 are run-length, 3 is bit masks).
    const std::uint32_t header_size = u32_at(b, 14);
    if (header_size == 12) {
        out.push_back({name, "refused: an OS/2 bitmap (12-byte header)",
                       "save it as a Windows BMP (40-byte header) or as a PNG", true});
        return;
    }
    const auto height = static_cast<std::int32_t>(u32_at(b, 22));
    const std::uint32_t bits = u16_at(b, 28);
    const std::uint32_t compression = u32_at(b, 30);
    if (compression == 1 || compression == 2) {
        out.push_back({name, "refused: run-length (RLE) compressed",
                       "save it without compression, or as a PNG", true});
        return;
    }
    if (height < 0) {
        out.push_back({name, "refused: rows stored top-down (negative height)",
                       "save it with the usual bottom-up row order, or as a PNG", true});
        return;
    }
    if (bits != 32) return;
    // Masks follow a 40-byte header with compression 3, or sit inside the larger headers.
    if (compression == 3 && b.size() >= 66) {
        const std::uint32_t red = u32_at(b, 54), green = u32_at(b, 58), blue = u32_at(b, 62);
        if (red != 0x00FF0000 || green != 0x0000FF00 || blue != 0x000000FF) {
            char masks[96];
            std::snprintf(masks, sizeof masks, " (red %08X, green %08X, blue %08X)", red, green, blue);
            out.push_back({name, std::string("wrong colours: the engine ignores the colour bit masks") + masks +
                                     " and reads blue, green, red, alpha bytes",
                           "save it as a plain 32-bit BMP (no bit masks), or as a PNG", false});
            return;
        }
    }
    // Looks at every fourth byte from offset + 3, each pixel's alpha byte, and stops at the first
    // non-zero one. `pixels` counts the alpha bytes seen, so a file with no pixel data gives no
    // finding.
    const std::uint32_t offset = u32_at(b, 10);
    if (offset >= b.size()) return;
    bool any_alpha = false;
    std::size_t pixels = 0;
    for (std::size_t at = offset + 3; at < b.size(); at += 4, ++pixels) {
        if (b[at] != 0) {
            any_alpha = true;
            break;
        }
    }
    if (!any_alpha && pixels > 0) {
        out.push_back({name,
                       "shows as invisible: a 32-bit BMP whose alpha bytes are all 0 (the engine uses them "
                       "as opacity; viewers ignore them)",
                       "save it as a 24-bit BMP, or with an alpha channel that is 255 where the picture is opaque",
                       false});
    }
}

// PNG: transparency from a tRNS chunk is dropped (only an alpha channel counts), and a gAMA
// chunk other than 1/2.2 makes the engine correct the picture for a 2.2 display.
void inspect_png(const std::string& name, std::span<const std::uint8_t> b, std::vector<AssetFinding>& out) {
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // 33 bytes cover the signature and the whole IHDR chunk. Byte 25 is IHDR's colour type: 4 and
    // 6 carry an alpha channel, and 3 is a palette.
    if (b.size() < 33 || !std::equal(signature, signature + 8, b.begin())) {
        out.push_back({name, "refused: not a PNG file, or cut short", "save it again as a PNG", true});
        return;
    }
    const int colour_type = b[25];
    // A chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC, 12 + length bytes in
    // all.
    for (std::size_t at = 8; at + 12 <= b.size();) {
        const std::uint32_t length = be32_at(b, at);
        const std::string type(b.begin() + static_cast<std::ptrdiff_t>(at + 4), b.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (type == "IDAT" || type == "IEND") break;  // both chunks come before the pixel data
        if (type == "tRNS" && colour_type != 4 && colour_type != 6) {
            const char* kind = colour_type == 3 ? "a palette PNG" : "a PNG without an alpha channel";
            out.push_back({name,
                           std::string("draws opaque: ") + kind +
                               " made transparent by a tRNS chunk (the engine only uses an alpha channel)",
                           "save it as RGBA (32-bit PNG with an alpha channel)", false});
        }
        if (type == "gAMA" && length == 4) {
            // gAMA stores gamma times 100000. A value of 45455 gives 0.45455, and 0.45455 * 2.2 is
            // within 0.05 of 1, so nothing is reported. A value of 100000 gives 1.0, which times
            // 2.2 is far from 1 and is reported as darker.
            const double gamma = be32_at(b, at + 8) / 100000.0;
            // The engine corrects from the file's gamma to a 2.2 display; libpng leaves
            // the picture alone when the correction is within 5%.
            if (gamma > 0 && std::fabs(gamma * 2.2 - 1.0) >= 0.05) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "looks %s: its gAMA chunk (gamma %.5f) makes the engine correct it for a 2.2 display",
                              gamma * 2.2 > 1.0 ? "darker" : "lighter", gamma);
                out.push_back({name, text, "remove the gAMA chunk (e.g. `optipng -strip all`), or save with gamma 1/2.2",
                               false});
            }
        }
        // The length is checked against the bytes left, so a damaged length ends the walk instead
        // of wrapping the position.
        if (length > b.size() - at - 12) break;
        at += 12 + length;
    }
}

// GIF: the engine draws the first image of the file; an animation stands still.
void inspect_gif(const std::string& name, std::span<const std::uint8_t> b, std::vector<AssetFinding>& out) {
    // 13 bytes are the 6-byte signature and the 7-byte logical screen descriptor, whose packed
    // flags are at byte 10.
    if (b.size() < 13 || b[0] != 'G' || b[1] != 'I' || b[2] != 'F') {
        out.push_back({name, "refused: not a GIF file, or cut short", "save it again as a GIF or a PNG", true});
        return;
    }
    // Each sub-block is a length byte followed by that many bytes; a zero length ends the chain,
    // and the position after it is returned.
    const auto skip_sub_blocks = [&b](std::size_t at) {
        while (at < b.size() && b[at] != 0) at += 1u + b[at];
        return at + 1;
    };
    std::size_t at = 13;
    // A colour table follows when bit 0x80 is set, with 2 << n entries of 3 bytes each, n being
    // the low three bits: n = 7 skips 768 bytes.
    if (b[10] & 0x80) at += 3u * (2u << (b[10] & 7));
    int images = 0;
    // 0x21 starts an extension (introducer and label, then sub-blocks), 0x2C an image descriptor
    // and 0x3B the trailer; any other byte ends the walk.
    while (at < b.size() && b[at] != 0x3B) {
        if (b[at] == 0x21) {
            at = skip_sub_blocks(at + 2);
        } else if (b[at] == 0x2C) {
            // An image is counted as soon as its descriptor starts, even if the file ends inside
            // it.
            ++images;
            if (at + 10 > b.size()) break;
            const std::uint8_t flags = b[at + 9];
            at += 10;
            if (flags & 0x80) at += 3u * (2u << (flags & 7));
            at = skip_sub_blocks(at + 1);  // after the LZW code size byte
        } else {
            break;
        }
    }
    if (images > 1) {
        out.push_back({name, "only the first of its " + std::to_string(images) + " images is drawn (no animation)",
                       "split the frames into separate images (or an image set) and change them from the script",
                       false});
    }
}

// WAV: only plain PCM (format tag 1) is played.
void inspect_wav(const std::string& name, std::span<const std::uint8_t> b, std::vector<AssetFinding>& out) {
    const auto is = [&b](std::size_t at, const char* text) {
        return at + 4 <= b.size() && std::equal(text, text + 4, b.begin() + static_cast<std::ptrdiff_t>(at));
    };
    if (!is(0, "RIFF") || !is(8, "WAVE")) {
        out.push_back({name, "refused: not a RIFF WAVE file", "save it again as a 16-bit PCM WAV or as Ogg Vorbis", true});
        return;
    }
    // Each chunk is an id, a little-endian length and data padded to an even size: a length of 17
    // advances 8 + 17 + 1 = 26 bytes.
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::uint32_t length = u32_at(b, at + 4);
        if (is(at, "fmt ")) {
            const std::uint32_t tag = u16_at(b, at + 8);
            // A PCM tag returns with no finding. A file with no fmt chunk also gives none.
            if (tag == 1) return;
            const std::string kind = tag == 0xFFFE ? "extensible format (tag 0xFFFE)"
                                     : tag == 3    ? "floating-point samples (tag 3)"
                                                   : "compressed or unknown format (tag " + std::to_string(tag) + ")";
            out.push_back({name, "refused: " + kind + "; only plain PCM (tag 1) is played",
                           "save it as 16-bit PCM (e.g. `sox IN -b 16 -e signed-integer OUT.wav`), or as Ogg Vorbis",
                           true});
            return;
        }
        if (length > b.size() - at - 8) break;
        at += 8 + length + (length & 1);
    }
}

}  // namespace

// .psd is accepted although it is never parsed, so that inspect_asset still gets to refuse it.
bool is_inspected_asset(const std::string& name) {
    for (const char* ending : {".bmp", ".png", ".gif", ".wav", ".psd"}) {
        if (ends_with(name, ending)) return true;
    }
    return false;
}

// At most one inspector runs. Other endings give an empty list, and a .psd is refused without its
// bytes being read.
std::vector<AssetFinding> inspect_asset(const std::string& name, std::span<const std::uint8_t> bytes) {
    std::vector<AssetFinding> out;
    if (ends_with(name, ".bmp")) inspect_bmp(name, bytes, out);
    else if (ends_with(name, ".png")) inspect_png(name, bytes, out);
    else if (ends_with(name, ".gif")) inspect_gif(name, bytes, out);
    else if (ends_with(name, ".wav")) inspect_wav(name, bytes, out);
    else if (ends_with(name, ".psd"))
        out.push_back({name, "refused: the engine does not read Photoshop files (error 100220)",
                       "export it as a PNG (with transparency) and name that in the script", true});
    return out;
}

}  // namespace nv::nvpack
