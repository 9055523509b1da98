/*
 * Chooses a bundle's icon and makes it. IconPicker::offer is fed the entries in packing order and
 * decodes pictures with the engine's decoders. It keeps an entry whose stem is "icon" in
 * preference to the first picture large enough. icon() then crops the kept picture to its middle
 * square and scales it to 256 pixels, or falls back to the drawn icon. Decode failures clear the
 * engine's quit and error flags, so packing goes on.
 */
#include "bundle_icon.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "graphics/image_loader.h"
#include "storage/loose_files.h"
#include "storage/names.h"

namespace nv::nvpack {

namespace {

bool is_picture(FileType type) {
    return type == FileType::png || type == FileType::jpeg || type == FileType::bmp || type == FileType::gif;
}

// The file name without its folders and extension, lowered.
std::string stem(const std::string& name) {
    // For example, "cg\\Icon.PNG" gives "icon" and "a.b.png" gives "a.b"; a name without a dot is
    // kept whole.
    const std::vector<std::string> parts = name_components(name);
    std::string last = parts.empty() ? std::string() : parts.back();
    const std::size_t dot = last.rfind('.');
    if (dot != std::string::npos) last.resize(dot);
    return lowered_name(last);
}

bool decode(const std::string& name, const std::vector<std::uint8_t>& data, CgBuffer& out) {
    LayerImage image;
    if (decode_image_data(type_from_ending(name), data, image, name) != 0) {
        // A picture that does not decode has been reported; packing goes on.
        current_engine().quit_request = false;
        current_engine().errors.shown = false;
        return false;
    }
    out = std::move(image.buffer);
    if (!image.alpha_flag) {
        // A picture without alpha gets every fourth byte, starting at index 3, set to full
        // opacity.
        for (std::size_t i = 3; i < out.image_bytes(); i += 4) out.pixels[i] = 0xFF;
    }
    return true;
}

// The middle square of `from`, scaled to side x side: each output pixel averages the source
// pixels its square covers (the nearest one when it covers less than one), colours weighted by
// their opacity.
CgBuffer middle_square(const CgBuffer& from, int side) {
    const int square = std::min(from.width, from.height);
    // For 800x600, square is 600, left is 100 and top is 0.
    const int left = (from.width - square) / 2, top = (from.height - square) / 2;
    CgBuffer out;
    out.width = out.height = side;
    out.pixels.assign(static_cast<std::size_t>(side) * side * 4, 0);
    for (int y = 0; y < side; ++y) {
        // With square 600 and side 256, row 0 covers source rows 0 to 1. When scaling up, with
        // square 100, y=1 gives y0=0 and y1=max(1,0)=1, which is the nearest row.
        const int y0 = top + y * square / side, y1 = std::max(y0 + 1, top + (y + 1) * square / side);
        for (int x = 0; x < side; ++x) {
            const int x0 = left + x * square / side, x1 = std::max(x0 + 1, left + (x + 1) * square / side);
            std::uint64_t sum[4] = {}, count = 0;
            for (int sy = y0; sy < y1; ++sy) {
                const std::uint8_t* p = from.row(sy) + static_cast<std::size_t>(x0) * 4;
                for (int sx = x0; sx < x1; ++sx, p += 4, ++count) {
                    // Weighting colours by alpha keeps transparent pixels from tinting the
                    // average.
                    for (int c = 0; c < 3; ++c) sum[c] += static_cast<std::uint64_t>(p[c]) * p[3];
                    sum[3] += p[3];
                }
            }
            std::uint8_t* o = out.row(y) + static_cast<std::size_t>(x) * 4;
            // Fully transparent areas get zero colour.
            for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>(sum[3] == 0 ? 0 : sum[c] / sum[3]);
            // count is at least 1, since every range holds at least one pixel.
            o[3] = static_cast<std::uint8_t>(sum[3] / count);
        }
    }
    return out;
}

}  // namespace

void IconPicker::offer(const std::string& name, const std::vector<std::uint8_t>& data) {
    const FileType type = type_from_ending(name);
    // Once a named icon is kept, nothing replaces it.
    if (!is_picture(type) || named_icon_) return;
    const bool named = stem(name) == "icon";
    // After any picture has been kept, only a named icon can replace it.
    if (found_ && !named) return;
    CgBuffer picture;
    if (!decode(name, data, picture)) return;
    // A named icon is taken at any size; other pictures need a shorter side of at least 128.
    if (!named && std::min(picture.width, picture.height) < bundle_icon_size / 2) return;
    found_ = true;
    named_icon_ = named;
    name_ = name;
    picture_ = std::move(picture);
}

CgBuffer IconPicker::icon() const {
    return found_ ? middle_square(picture_, bundle_icon_size) : drawn_icon();
}

CgBuffer drawn_icon() {
    // A speech bubble on a deep blue rounded square.
    const int n = bundle_icon_size;
    CgBuffer out;
    out.width = out.height = n;
    out.pixels.assign(static_cast<std::size_t>(n) * n * 4, 0);
    const auto inside_rounded = [](double x, double y, double x0, double y0, double x1, double y1, double r) {
        // The point is clamped to the rectangle shrunk by r; it lies inside when its distance to
        // that clamped point is at most r, which is zero in the core.
        const double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && std::hypot(x - cx, y - cy) <= r;
    };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            std::uint8_t* p = out.row(y) + static_cast<std::size_t>(x) * 4;
            const double px = x + 0.5, py = y + 0.5;
            // The background is the square from 8 to 248 with corner radius 40; pixels outside it
            // stay fully transparent.
            if (!inside_rounded(px, py, 8, 8, n - 8, n - 8, 40)) continue;
            const double shade = py / n;
            p[0] = static_cast<std::uint8_t>(150 - 40 * shade);
            p[1] = static_cast<std::uint8_t>(60 - 30 * shade);
            p[2] = static_cast<std::uint8_t>(40 + 30 * shade);
            p[3] = 255;
            const bool bubble = inside_rounded(px, py, 48, 64, 208, 168, 36);
            // The tail is a triangle below the bubble: it narrows from 36 wide at y=160 to nothing
            // at y=204.
            const bool tail = py >= 160 && py <= 204 && px >= 80 && px <= 120 && px - 80 <= (204 - py) * 0.9;
            if (bubble || tail) p[0] = p[1] = p[2] = 245;
            for (const double dot_x : {92.0, 128.0, 164.0}) {
                // Three dots of radius 11 at y=116 take the background's unshaded colour.
                if (std::hypot(px - dot_x, py - 116) <= 11) p[0] = 150, p[1] = 60, p[2] = 40;
            }
        }
    }
    return out;
}

bool is_readable_png(const std::vector<std::uint8_t>& data, const std::string& name) {
    LayerImage image;
    // The signature bytes are checked before the full decode.
    return data.size() >= 8 && data[0] == 0x89 && data[1] == 'P' && decode_image_data(FileType::png, data, image, name) == 0;
}

}  // namespace nv::nvpack
