// nvdump --decode: an image or a sound named by a host path, put through the engine's probe and
// decoders and written out as PNG or WAV.
#pragma once

#include <string>

namespace nv::nvdump {

// Writes what lands in the layer's buffer (straight BGRA) as an RGBA PNG. Returns the exit
// status: 0, or 1 after printing why nothing was written.
int decode_image(const std::string& path, const std::string& out);

// Writes one pass of a sound, as the sound thread refills it, as a WAV file of the buffer's
// format. Returns the exit status.
int decode_sound(const std::string& path, const std::string& out);

}  // namespace nv::nvdump
