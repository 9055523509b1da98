// nvdump on save files: their blocks and records in readable form, and a layer record's picture
// written out as PNG.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace nv::nvdump {

// The listing of a save file: the header, then each block in the table with its place, its
// record's kind and sizes, and the record itself (a variable's type, dimensions and values, a
// picture's size and the layer fields kept with it). Damage is described where it is met;
// `damaged` is set then.
std::string dump_save_file(std::span<const std::uint8_t> file, bool& damaged);

// True when a --decode argument names a block of a save file: FILE.sd:BLOCK, or FILE.sd:BLOCK:1
// (a block holds one record).
bool is_save_block_argument(const std::string& argument);

// Writes the picture of a layer record, named FILE.sd:BLOCK[:1], as a PNG, opaque as the engine
// shows a loaded picture. The exit status: 0, or 1 after printing why nothing was written.
int decode_save_picture(const std::string& argument, const std::string& out);

}  // namespace nv::nvdump
