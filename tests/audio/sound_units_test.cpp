/*
 * Checks the three conversions that turn script-level sound settings into mixer units: volume and
 * pan become hundredths of a decibel, and frequency becomes a sample rate. Each case table also
 * covers values outside the accepted range, which fall back to a floor, a ceiling or the neutral
 * setting.
 */
#include "audio/sound_units.h"

#include <gtest/gtest.h>

namespace nv {
namespace {

// 256 is full volume and each halving costs 1204 hundredths of a decibel, so 1 gives 8 × -1204 =
// -9632. Zero and negatives floor at -10000, and values above 256 clamp to 0.
TEST(SoundUnits, VolumeBecomesHundredthsOfADecibel) {
    const struct { int volume; int expected; } cases[] = {
        {256, 0}, {128, -1204}, {64, -2408}, {1, -9632}, {0, -10000}, {-5, -10000}, {300, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(volume_to_hundredths_db(c.volume), c.expected) << c.volume;
}

// 256 is the centre, and the sign tells which side is attenuated. Out-of-range values such as 600
// and -1 go back to the centre rather than to an extreme.
TEST(SoundUnits, PanAttenuatesTheFarSide) {
    const struct { int pan; int expected; } cases[] = {
        {256, 0}, {128, -1204}, {384, 1204}, {0, -10000}, {512, 10000}, {600, 0}, {-1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(pan_to_hundredths_db(c.pan), c.expected) << c.pan;
}

// The rate is scaled linearly from half at 0, through unchanged at 256, to 1.5 times at 512; 128
// gives 44100 × 0.75 = 33075. Out-of-range values leave the rate as it is.
TEST(SoundUnits, FrequencyScalesTheSampleRate) {
    const struct { int frequency; int rate; int expected; } cases[] = {
        {256, 44100, 44100}, {0, 44100, 22050}, {512, 44100, 66150}, {128, 44100, 33075},
        {700, 44100, 44100}, {-1, 22050, 22050},
        {0, 11025, 5513},  // half the rate is taken in whole hertz: 11025 - 5512
    };
    for (const auto& c : cases) {
        EXPECT_EQ(buffer_frequency(c.frequency, c.rate), c.expected) << c.frequency << " at " << c.rate;
    }
}

}  // namespace
}  // namespace nv
