/*
 * Serialises and parses the compiled configuration file. The writer puts a tag, the format version
 * and 8 zero bytes first, so the settings start at byte 16. The reader seeks straight to
 * config_offsets::screen_width and never checks the tag or version.
 */
#include "script/formats/config_file.h"

#include "script/compiled_file.h"
#include "script/formats/byte_io.h"
#include "script/formats/script_files.h"

namespace nv {

std::vector<std::uint8_t> write_config_file(const ConfigFile& c) {
    ByteWriter w;
    w.u32(file_tags::configuration);
    w.u32(compiled_format_version);
    w.zeros(8);
    w.u32(c.screen_width);
    w.u32(c.screen_height);
    w.u32(c.show_on_first_frame);
    w.raw(c.image_search_order);
    w.raw(c.sound_search_order);
    w.u32(c.background_script_mode);
    w.u32(c.debug_mode);
    w.u32(c.sound_enabled);
    w.u32(c.resizable);
    w.u32(c.framed);
    w.u32(0);
    w.u16(static_cast<std::uint32_t>(c.title.size()));
    w.raw(c.title);
    return w.take();
}

// On failure the scalar fields and the title may already be overwritten; only the two search-order
// arrays are left untouched.
bool read_config_file(std::span<const std::uint8_t> data, ConfigFile& c) {
    ByteReader r(data);
    r.seek(config_offsets::screen_width);
    c.screen_width = r.u32();
    c.screen_height = r.u32();
    c.show_on_first_frame = r.u32();
    auto image = r.bytes(8);
    auto sound = r.bytes(4);
    c.background_script_mode = r.u32();
    c.debug_mode = r.u32();
    c.sound_enabled = r.u32();
    c.resizable = r.u32();
    c.framed = r.u32();
    // Skips the zero u32 the writer puts before the title length.
    r.skip(4);
    c.title = r.text(r.u16());
    if (!r.at_end()) return false;
    // The search orders are copied only after the whole layout has been checked, because `bytes`
    // returns an empty span after a failed read.
    std::copy(image.begin(), image.end(), c.image_search_order.begin());
    std::copy(sound.begin(), sound.end(), c.sound_search_order.begin());
    return true;
}

}  // namespace nv
