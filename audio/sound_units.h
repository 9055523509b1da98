// The script's sound settings turned into the sound device's units.
#pragma once

#include <cstdint>

namespace nv {

// Volume 0..256 (256 full) as hundredths of a decibel: 4000 * log10(v / 256), truncated,
// -10000 for 0 and limited to -10000..0.
int volume_to_hundredths_db(int volume);

// Pan 0 (left) .. 256 (centre) .. 512 (right) as the device's pan: the side away from the
// sound is attenuated by 4000 * log10(c / 256) with c the distance from that side; values
// outside 0..512 give the centre.
int pan_to_hundredths_db(int pan);

// Frequency 0 (half speed) .. 256 (normal) .. 512 (1.5 times) as a playback rate in Hz for a
// sound recorded at `rate`; values outside 0..512 are taken as normal.
std::int32_t buffer_frequency(int frequency, std::int32_t rate);

}  // namespace nv
