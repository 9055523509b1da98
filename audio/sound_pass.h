// One whole pass of a sound through the engine's decoders, as the sound thread would refill it,
// gathered into one block of PCM (for inspection tools and measurements).
#pragma once

#include <cstdint>
#include <vector>

#include "audio/sound_record.h"
#include "host/mixer/mixer.h"

namespace nv {

// Decodes the record's opened sound from its start to its end position, playing it once, and
// appends the PCM (in the buffer's format) to `pcm`. 0 or a negative error number.
int decode_whole_pass(SoundRecord& record, host::Mixer& mixer, std::vector<std::uint8_t>& pcm);

}  // namespace nv
