/*
 * Paces frames with a 16.16 fixed-point period. pace_frame takes the period from
 * next_frame_period, then either sleeps out the remaining time or records how late the frame is,
 * and rolls the per-second counters. reset_frame_clock must run before the first pace_frame, so
 * that elapsed time is measured from start-up.
 */
#include "engine/frame_pacing.h"

#include "host/host.h"

namespace nv {

std::uint32_t next_frame_period(FrameClock& clock) {
    const int fps = clock.frames_per_second > 0 ? clock.frames_per_second : 60;
    // At 60 fps this is 1092266, which is 16 ms plus 43690/65536. Successive calls return 16, 17,
    // 16, ..., averaging about 16.67 ms.
    const std::uint32_t period = 65536000u / static_cast<std::uint32_t>(fps);
    const std::uint32_t sum = period + clock.period_accumulator;
    clock.period_accumulator = static_cast<std::uint16_t>(sum & 0xFFFF);
    return sum >> 16;
}

bool pace_frame(FrameClock& clock, host::Host& host) {
    const std::uint32_t period = next_frame_period(clock);
    const std::uint32_t now = host.now_ms();
    const std::uint32_t elapsed = now - clock.frame_start;
    bool skippable = false;
    if (elapsed < period) {
        clock.frame_time = now;
        host.sleep_ms(period - elapsed);
        clock.frame_start += period;
        clock.frame_time = host.now_ms();
    } else {
        std::uint32_t lateness = elapsed - period;
        // A frame 250 ms or more late counts as on time, so there is no catch-up burst.
        if (lateness >= 250) lateness = 0;  // a quarter second or more is forgotten, not caught up
        // At 60 fps a frame must be at least 48 ms late to be skippable.
        skippable = lateness >= 3 * period && clock.frame_skip_allowed;
        clock.frame_time = now + lateness;
        clock.frame_start = now + lateness;
    }

    // The counters roll when the whole-second part of frame_time changes.
    if (clock.frame_time / 1000 != clock.published_second / 1000) {
        clock.last_second_frames = clock.frames_this_second;
        clock.last_second_composed = clock.composed_this_second;
        clock.composed_this_second = 0;
        clock.published_second = clock.frame_time;
        clock.frames_this_second = 1;
    } else {
        ++clock.frames_this_second;
    }
    return skippable;
}

void reset_frame_clock(FrameClock& clock, std::uint32_t now) {
    clock.period_accumulator = 0;
    clock.frame_start = now;
    clock.frame_time = now;
    clock.published_second = now;
    clock.frames_this_second = 0;
    clock.composed_this_second = 0;
}

}  // namespace nv
