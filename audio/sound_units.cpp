/*
 * Converts script volume, pan and frequency into device units; volume and pan share one
 * logarithmic attenuation, while frequency scales the recorded rate linearly.
 */
#include "audio/sound_units.h"

#include <algorithm>
#include <cmath>

namespace nv {

namespace {

constexpr int silence = -10000;

// 4000 * log10(level / 256) truncated towards zero, within -10000..0.
int attenuation(int level) {
    if (level <= 0) return silence;
    const double db = 4000.0 * std::log10(static_cast<double>(level) / 256.0);
    return std::clamp(static_cast<int>(db), silence, 0);
}

}  // namespace

int volume_to_hundredths_db(int volume) { return attenuation(volume); }

int pan_to_hundredths_db(int pan) {
    if (pan < 0 || pan > 512) return 0;
    const int b = attenuation(pan <= 256 ? pan : 512 - pan);
    // Pan 384 gives attenuation(128) = -1204, negated to 1204; pan 128 keeps -1204, so the sign
    // follows the side of centre.
    return pan <= 256 ? b : -b;
}

std::int32_t buffer_frequency(int frequency, std::int32_t rate) {
    if (frequency < 0 || frequency > 512) frequency = 256;
    const std::int64_t r = rate;
    return static_cast<std::int32_t>(r + (frequency - 256) * (r / 2) / 256);
}

}  // namespace nv
