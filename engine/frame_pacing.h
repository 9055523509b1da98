// Frame clock, per-second counters and the 16.16 fixed-point frame pacing.
#pragma once

#include <cstdint>

namespace nv {

namespace host { class Host; }

struct FrameClock {
    int frames_per_second = 60;
    bool frame_skip_allowed = true;
    std::uint16_t period_accumulator = 0;  // fractional milliseconds carried between frames
    std::uint32_t frame_start = 0;         // scheduled start of the current frame
    std::uint32_t frame_time = 0;          // time stamp of the current frame, read by commands
    std::uint64_t frame_counter = 0;       // one step per script step
    int frames_this_second = 0;
    int composed_this_second = 0;
    int last_second_frames = 0;
    int last_second_composed = 0;
    std::uint32_t published_second = 0;    // frame time (ms) of the last published second
    bool run_again = false;
    bool skip_next_composition = false;
};

// Period P of the next frame in whole milliseconds; advances the accumulator.
std::uint32_t next_frame_period(FrameClock& clock);

// Waits out the rest of the frame (or records its lateness) and counts it. Returns whether the
// frame is late enough to skip the next composition.
bool pace_frame(FrameClock& clock, host::Host& host);

// Clears the clock at start-up so the first frame starts now.
void reset_frame_clock(FrameClock& clock, std::uint32_t now);

}  // namespace nv
