// The resource lookup, the name probe and the image load dispatch.
#include "graphics/image_loader.h"

#include <cstring>

#include "engine/engine.h"
#include "engine/error_report.h"
#include "engine/object_tree.h"
#include "host/encoding.h"
#include "host/host.h"
#include "storage/names.h"

namespace nv {

namespace {

// Indexed by the search-order codes, 1 to 4 for images and 1 to 2 for sounds. Slot 0 is never
// read, because probe_name skips codes outside those ranges.
constexpr const char* image_extensions[] = {nullptr, ".png", ".bmp", ".jpg", ".gif"};
constexpr const char* sound_extensions[] = {nullptr, ".ogg", ".wav"};

}  // namespace

// The first ending in list order that matches wins; a name matching none is unknown.
FileType type_from_ending(std::string_view name) {
    struct Ending {
        const char* text;
        FileType type;
    };
    static constexpr Ending endings[] = {{".bmp", FileType::bmp}, {".png", FileType::png}, {".jpg", FileType::jpeg},
                                         {".gif", FileType::gif}, {".psd", FileType::psd}, {".wav", FileType::wav},
                                         {".ogg", FileType::ogg}};
    for (const Ending& e : endings)
        if (ends_with(name, e.text)) return e.type;
    return FileType::unknown;
}

// Tries the sources in a fixed order and stops at the first non-zero result: memory files, then
// handed files, then packs and loose files. Packs come first only in embedded mode. Only a loose
// hit is classified by its ending; for the other sources file_type stays as their finder left it.
// probe_name treats a negative result as an error and a positive one as found.
int resource_lookup(FileRequest& request, std::string_view name, bool classify) {
    request.source = FileSource::none;
    request.file_type = FileType::unknown;
    int found = find_memory_file(request, name);
    if (found == 0) found = find_handed_file(request, name);
    if (found == 0) {
        const bool packs_first = current_engine().process.embedded_mode;
        found = packs_first ? find_pack_entry(request, name) : find_loose_file(request, name);
        if (found == 0) found = packs_first ? find_loose_file(request, name) : find_pack_entry(request, name);
    }
    if (found == static_cast<int>(FileSource::loose) && classify) request.file_type = type_from_ending(name);
    return found;
}

// Returns 0 when a file was found, with its name in `resolved`. Returns 1 when none was found, in
// which case `resolved` holds the last candidate tried. Returns -1 for a bad path, a lookup error
// or an unknown kind.
int probe_name(FileRequest& request, std::string& resolved, std::string_view name, ProbeKind kind) {
    std::string normalised;
    if (normalise_path(name, "", true, normalised) == PathStatus::error) return -1;
    const std::string folded = folded_name(normalised);

    auto lookup = [&](std::string candidate) {
        resolved = std::move(candidate);
        return resource_lookup(request, resolved, true);
    };
    const Engine& e = current_engine();
    if (kind == ProbeKind::image) {
        for (const char* ext : {".bmp", ".png", ".jpg", ".gif"}) {
            // A name that already carries a known ending is looked up as it stands, with no other
            // endings tried.
            if (ends_with(folded, ext)) {
                const int r = lookup(folded);
                return r < 0 ? -1 : (r > 0 ? 0 : 1);
            }
        }
        // Example: an order of {2, 1, 0, 0} tries name.png, then name.bmp; the first hit wins.
        for (int i = 0; i < 4; ++i) {
            const int code = e.config.image_search_order[static_cast<std::size_t>(i)];
            if (code < 1 || code > 4) continue;
            const int r = lookup(folded + image_extensions[code]);
            if (r < 0) return -1;
            if (r > 0) return 0;
        }
        return 1;
    }
    if (kind == ProbeKind::sound) {
        if (ends_with(folded, ".wav") || ends_with(folded, ".ogg")) {
            const int r = lookup(folded);
            return r < 0 ? -1 : (r > 0 ? 0 : 1);
        }
        for (int i = 0; i < 2; ++i) {
            const int code = e.config.sound_search_order[static_cast<std::size_t>(i)];
            if (code < 1 || code > 2) continue;
            const int r = lookup(folded + sound_extensions[code]);
            if (r < 0) return -1;
            if (r > 0) return 0;
        }
        return 1;
    }
    return -1;
}

int refuse_psd(std::string_view name) {
    report_error_at(100220, true, name);
    return -1;
}

// Clears the alpha flag first, so a decoder that does not set it leaves it false. JPEG and GIF
// failures get the loader's own report on top of the decoder's. A return of -2 marks a type with
// no decoder, which decode_picture treats like any other failure.
int decode_image_data(FileType type, FileBytes file, LayerImage& image, std::string_view name) {
    image.alpha_flag = false;
    switch (type) {
    case FileType::bmp: return decode_bmp(file, image, name);
    case FileType::png: return decode_png(file, image, name);
    case FileType::jpeg:
        if (decode_jpeg(file, image, name) == 0) return 0;
        report_error_at(100210, true, name);
        return -1;
    case FileType::gif:
        if (decode_gif(file, image, name) == 0) return 0;
        report_error_at(100215, true, name);
        return -1;
    case FileType::psd: return refuse_psd(name);
    default: return -2;
    }
}

namespace {

// A 1 x 1 transparent-black image gives the layer a buffer when the name is empty or the picture
// is missing.
int make_empty_image(LayerImage& image) {
    if (allocate_cg_buffer(image.buffer, 1, 1) != 0) return -1;
    std::memset(image.buffer.pixels.data(), 0, 4);
    return 0;
}

}  // namespace

// Returns 1 when the layer got the empty 1 x 1 image, 0 when an image file was found and
// decode_picture must follow, and -1 on failure. A found file of a non-image type is error 100030,
// naming the command.
int find_picture(FoundPicture& found, LayerImage& image, std::string_view name, std::string_view command_name) {
    image.alpha_flag = false;
    if (name.empty()) return make_empty_image(image) == 0 ? 1 : -1;
    const int probed = probe_name(found.request, found.resolved, name, ProbeKind::image);
    if (probed < 0) return -1;
    if (probed == 1) {
        report_warning_at("picture \"" + host::sjis_to_utf8(name) + "\" not found; the layer is left empty");
        return make_empty_image(image) == 0 ? 1 : -1;
    }
    switch (found.request.file_type) {
    case FileType::bmp: case FileType::png: case FileType::jpeg: case FileType::gif: case FileType::psd: return 0;
    default:
        report_error_at(100030, true, command_name, name);
        return -1;
    }
}

int decode_picture(FoundPicture& found, LayerImage& image) {
    FileRequest& request = found.request;
    if (read_data_file(request, found.resolved, true, false) != read_ok) return -1;
    const int result = decode_image_data(request.file_type, request.data, image, found.resolved);
    // The file bytes are emptied whether decoding succeeded or not.
    request.data = {};
    if (result != 0) return -1;
    // Every JPEG pixel comes out with alpha 0xFF, so a JPEG has nothing to clean.
    if (request.file_type != FileType::jpeg) clean_transparent_pixels(image.buffer);
    Engine& e = current_engine();
    e.clock.frame_start = e.host.now_ms();  // loading time does not count as a late frame
    return 0;
}

int load_image(LayerImage& image, std::string_view name, std::string_view command_name) {
    FoundPicture found;
    const int status = find_picture(found, image, name, command_name);
    // The empty image (status 1) counts as success, so only failures give -1.
    if (status != 0) return status < 0 ? -1 : 0;
    return decode_picture(found, image);
}

}  // namespace nv
