/*
 * Checks the frame clock that paces the main loop, using the headless host's virtual clock, which
 * moves only through sleep_ms. next_frame_period hands out whole-millisecond periods whose
 * fractions carry forward. pace_frame sleeps out the rest of an on-time frame, or reports a late
 * frame as skippable without sleeping. At each change of second it publishes the per-second
 * counters. Every case resets the clock to the host's start time before its first pace_frame.
 */
#include "engine/frame_pacing.h"

#include <gtest/gtest.h>

#include "host/headless/headless_host.h"

namespace nv {
namespace {

TEST(FramePacing, SixtyFramesPerSecondMixesSixteenAndSeventeen) {
    // 65536000 / 60 in 16.16 fixed point, the fraction carried from frame to frame.
    FrameClock clock;
    // The sequence matches frame n ending at floor(n × 1092266 / 65536) ms, that is 16, 33, 49,
    // 66, 83, 99, 116, 133. Frames 3 and 6 land just under 50 and 100, so they get 16.
    const std::uint32_t expected[] = {16, 17, 16, 17, 17, 16, 17, 17};
    std::uint32_t total = 0;
    for (std::uint32_t p : expected) {
        EXPECT_EQ(next_frame_period(clock), p);
        total += p;
    }
    for (int i = 8; i < 60; ++i) total += next_frame_period(clock);
    // 60 × 1092266 = 65535960, just short of 65536000, so the sixtieth boundary floors to 999
    // rather than 1000.
    EXPECT_EQ(total, 999u) << "the period is rounded down to 1/65536 ms";
}

TEST(FramePacing, OnTimeFrameSleepsTheRestOfItsPeriod) {
    host::HeadlessHost host({});
    FrameClock clock;
    reset_frame_clock(clock, host.now_ms());
    // Five of the first frame's 16 ms are used, so pace_frame should sleep the remaining 11 and
    // leave the clock at exactly 16.
    host.sleep_ms(5);  // work done during the frame
    EXPECT_FALSE(pace_frame(clock, host));
    EXPECT_EQ(host.now_ms(), 16u);
    EXPECT_EQ(clock.frame_start, 16u);
    EXPECT_EQ(clock.frame_time, 16u);
}

TEST(FramePacing, LatenessDecidesSkippingAndIsForgottenPastAQuarterSecond) {
    struct Case {
        std::uint32_t work_ms;
        bool skippable;
        std::uint32_t lateness;
    };
    // P = 16 for the first frame: 3 P = 48 ms of lateness makes a frame skippable.
    const Case cases[] = {
        {16 + 47, false, 47},
        {16 + 48, true, 48},
        {16 + 249, true, 249},
        {300, false, 0},  // 284 ms late: dropped, and so not skippable
    };
    // Each case starts a fresh host and clock at time 0. This keeps one case's lateness from
    // carrying into the next.
    for (const Case& c : cases) {
        host::HeadlessHost host({});
        FrameClock clock;
        reset_frame_clock(clock, host.now_ms());
        host.sleep_ms(c.work_ms);
        EXPECT_EQ(pace_frame(clock, host), c.skippable) << c.work_ms;
        // frame_start carries the lateness ahead of the current time. At 300 ms the lateness is
        // 284 ms, past a quarter second, so it is reset to 0 and frame_start is simply the current
        // time.
        EXPECT_EQ(clock.frame_start, c.work_ms + c.lateness) << c.work_ms;
        EXPECT_EQ(host.now_ms(), c.work_ms) << "a late frame does not sleep";
    }
}

TEST(FramePacing, LateFrameIsNotSkippableWhenSkippingIsOff) {
    host::HeadlessHost host({});
    FrameClock clock;
    // With skipping off, even 84 ms of lateness, past the 48 ms threshold, gives false.
    clock.frame_skip_allowed = false;
    reset_frame_clock(clock, 0);
    host.sleep_ms(100);
    EXPECT_FALSE(pace_frame(clock, host));
}

TEST(FramePacing, CountersArePublishedWhenTheSecondChanges) {
    host::HeadlessHost host({});
    FrameClock clock;
    reset_frame_clock(clock, host.now_ms());
    int frames_in_first_second = 0;
    while (true) {
        pace_frame(clock, host);
        // After 60 paces frame_time is 999, so it is the 61st pace, reaching 1016, that crosses
        // into the new second and ends the loop.
        if (clock.frame_time >= 1000) break;
        ++frames_in_first_second;
        // The test plays the compositor, counting one composed frame per paced frame.
        ++clock.composed_this_second;
        EXPECT_EQ(clock.last_second_frames, 0);
    }
    EXPECT_EQ(frames_in_first_second, 60);
    EXPECT_EQ(clock.last_second_frames, 60);
    EXPECT_EQ(clock.last_second_composed, 60);
    // The pace that crossed the second already counts itself in the new second, while the composed
    // count starts again from zero.
    EXPECT_EQ(clock.frames_this_second, 1);
    EXPECT_EQ(clock.composed_this_second, 0);
}

}  // namespace
}  // namespace nv
