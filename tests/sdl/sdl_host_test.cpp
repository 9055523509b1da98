// The SDL host under a real or virtual display: presented pixels, window title, event
// translation, and the fixed scancode table.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/sdl/scancode_table.h"
#include "host/sdl/sdl_host.h"

namespace nv::host {

// Only kind, code and the two coordinates take part in the comparison. Defining it in `nv::host`
// lets argument-dependent lookup find it from `EXPECT_EQ` and `std::search`.
bool operator==(const Event& a, const Event& b) {
    return a.kind == b.kind && a.code == b.code && a.x == b.x && a.y == b.y;
}

// gtest looks up `PrintTo` to show an `Event` in failure messages, such as the polled list at 855.
void PrintTo(const Event& e, std::ostream* out) {
    *out << "{kind " << static_cast<int>(e.kind) << ", code " << e.code << ", " << e.x << ", "
         << e.y << "}";
}

namespace {

// ---- scancode table (no display needed) ----

struct KeyCase {
    // The physical key pressed.
    SDL_Scancode scancode;
    int event_code;  // what key events carry
    int state_code;  // where the keyboard state marks the key down
};

// The table gives the state code, which keeps left and right modifiers apart (left shift 0xA0,
// right shift 0xA1). `generic_virtual_key` then folds that code into the one key events carry
// (0x10 for both).
TEST(ScancodeTable, SpotChecks) {
    // The main Return key and keypad Enter share 0x0D. Unmapped keys such as Mute, and
    // `SDL_NUM_SCANCODES`, which lies one past the table, both give 0.
    const KeyCase cases[] = {
        {SDL_SCANCODE_A, 0x41, 0x41},        {SDL_SCANCODE_Z, 0x5A, 0x5A},
        {SDL_SCANCODE_0, 0x30, 0x30},        {SDL_SCANCODE_1, 0x31, 0x31},
        {SDL_SCANCODE_F1, 0x70, 0x70},       {SDL_SCANCODE_F12, 0x7B, 0x7B},
        {SDL_SCANCODE_F13, 0x7C, 0x7C},      {SDL_SCANCODE_F24, 0x87, 0x87},
        {SDL_SCANCODE_RETURN, 0x0D, 0x0D},   {SDL_SCANCODE_KP_ENTER, 0x0D, 0x0D},
        {SDL_SCANCODE_ESCAPE, 0x1B, 0x1B},   {SDL_SCANCODE_SPACE, 0x20, 0x20},
        {SDL_SCANCODE_LSHIFT, 0x10, 0xA0},   {SDL_SCANCODE_RSHIFT, 0x10, 0xA1},
        {SDL_SCANCODE_LCTRL, 0x11, 0xA2},    {SDL_SCANCODE_RCTRL, 0x11, 0xA3},
        {SDL_SCANCODE_LALT, 0x12, 0xA4},     {SDL_SCANCODE_RALT, 0x12, 0xA5},
        {SDL_SCANCODE_KP_0, 0x60, 0x60},     {SDL_SCANCODE_KP_9, 0x69, 0x69},
        {SDL_SCANCODE_KP_DIVIDE, 0x6F, 0x6F}, {SDL_SCANCODE_UP, 0x26, 0x26},
        {SDL_SCANCODE_PAGEDOWN, 0x22, 0x22}, {SDL_SCANCODE_DELETE, 0x2E, 0x2E},
        {SDL_SCANCODE_SEMICOLON, 0xBA, 0xBA}, {SDL_SCANCODE_INTERNATIONAL3, 0xDC, 0xDC},
        {SDL_SCANCODE_INTERNATIONAL1, 0xE2, 0xE2}, {SDL_SCANCODE_LGUI, 0x5B, 0x5B},
        {SDL_SCANCODE_MUTE, 0, 0},           {static_cast<SDL_Scancode>(SDL_NUM_SCANCODES), 0, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        const int code = virtual_key_of_scancode(c.scancode);
        EXPECT_EQ(code, c.state_code);
        // The generic form is taken from the state code, not from the scancode, so the two calls
        // are chained as the host chains them.
        EXPECT_EQ(generic_virtual_key(code), c.event_code);
    }
}

// Every key the input sampling tracks must come from some physical key.
TEST(ScancodeTable, EveryTrackedKeyHasAKey) {
    // Each pair is an inclusive range of codes.
    const std::pair<int, int> tracked_ranges[] = {
        {0x08, 0x09}, {0x0D, 0x0D}, {0x10, 0x13}, {0x1B, 0x1B}, {0x20, 0x28}, {0x2C, 0x39},
        {0x41, 0x5A}, {0x60, 0x87}, {0x90, 0x91}, {0xA0, 0xA5}, {0xBA, 0xC0}, {0xDB, 0xDE},
        {0xE2, 0xE2},
    };
    // One flag for each code from 0 to 255; every code the table yields is used as an index here.
    std::vector<bool> reachable(256, false);
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
        // Both the state code and its generic form count as reachable; 0x10, for example, is
        // reached as the generic form of left shift's 0xA0.
        const int code = virtual_key_of_scancode(s);
        reachable[static_cast<std::size_t>(code)] = true;
        reachable[static_cast<std::size_t>(generic_virtual_key(code))] = true;
    }
    for (const auto& [first, last] : tracked_ranges) {
        for (int code = first; code <= last; ++code) {
            EXPECT_TRUE(reachable[static_cast<std::size_t>(code)]) << "code 0x" << std::hex << code;
        }
    }
}

// ---- the host with a window ----

constexpr int window_width = 64;
constexpr int window_height = 48;

// Each test opens a 64 × 48 window and polls it quiet before starting; with no display the test is
// skipped.
class SdlHostTest : public ::testing::Test {
protected:
    // The title is given as Shift-JIS bytes; `TitleIsShownAsUtf8` checks that SDL received it
    // converted.
    void SetUp() override {
        std::string error;
        host_ = SdlHost::create(error);
        if (!host_) GTEST_SKIP() << "no display: " << error;
        // "テスト" in Shift-JIS.
        ASSERT_TRUE(host_->create_window(0, WindowDescription{.title = "\x83\x65\x83\x58\x83\x67", .width = window_width,
                                                      .height = window_height}));
        host_->show_window(0, true);
        drain_events();
    }

    // Waits until the window system has nothing more to say about the new window.
    void drain_events() {
        Event event;
        // Returns only after five polls in a row find nothing, each followed by a 10 ms pause
        // (about 50 ms of quiet); any event resets the count.
        for (int quiet_rounds = 0; quiet_rounds < 5;) {
            if (host_->poll_event(event)) {
                quiet_rounds = 0;
            } else {
                ++quiet_rounds;
                SDL_Delay(10);
            }
        }
    }

    std::string window_title() const {
        // SDL gives titles back in UTF-8, so they compare directly with UTF-8 literals.
        return SDL_GetWindowTitle(SDL_GetWindowFromID(host_->window_id()));
    }

    std::unique_ptr<SdlHost> host_;
};

// A frame of four quadrants with distinct colours, rows padded past the width. The alpha bytes
// vary (one quadrant fully transparent) because presentation must ignore them.
struct TestFrame {
    int width;
    int height;
    int stride;
    std::vector<std::uint8_t> pixels;

    // The stride adds 12 bytes (three pixels' worth) to each row, and the padding holds 0xAB, so a
    // reader that ignores the stride picks up wrong colours. For a width of 64 the stride is 268.
    TestFrame(int w, int h) : width(w), height(h), stride(w * 4 + 12) {
        const std::uint8_t colours[4][4] = {
            {0x10, 0x20, 0xF0, 0xFF}, {0xE0, 0x30, 0x40, 0x00},
            {0x50, 0xD0, 0x60, 0x80}, {0xFF, 0xFF, 0x07, 0xFF},
        };
        pixels.assign(static_cast<std::size_t>(stride) * h, 0xAB);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The quadrant index is 0 for top left, 1 for top right, 2 for bottom left and 3
                // for bottom right; for 32 × 24 the split falls at x 16 and y 12.
                const int quadrant = (y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1);
                std::uint8_t* p = &pixels[static_cast<std::size_t>(y * stride + x * 4)];
                for (int i = 0; i < 4; ++i) p[i] = colours[quadrant][i];
            }
        }
    }

    FrameView view() const { return FrameView{pixels.data(), width, height, stride}; }
};

// Compares colours only: the window has no alpha to read back.
void expect_same_colours(const TestFrame& frame, const std::vector<std::uint8_t>& read, int width,
                         int height) {
    ASSERT_EQ(width, frame.width);
    ASSERT_EQ(height, frame.height);
    // The read-back rows are packed at `width * 4` bytes, unlike the padded rows of the frame.
    ASSERT_EQ(read.size(), static_cast<std::size_t>(width) * height * 4);
    int mismatches = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* want = &frame.pixels[static_cast<std::size_t>(y * frame.stride + x * 4)];
            const std::uint8_t* got = &read[static_cast<std::size_t>((y * width + x) * 4)];
            if (want[0] != got[0] || want[1] != got[1] || want[2] != got[2]) {
                // Every mismatch is counted, but only the first three are reported, which keeps
                // the output short.
                if (++mismatches <= 3) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": got BGR " << int(got[0]) << ","
                                  << int(got[1]) << "," << int(got[2]) << " want " << int(want[0])
                                  << "," << int(want[1]) << "," << int(want[2]);
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(SdlHostTest, PresentedFramesReadBackUnchanged) {
    std::vector<std::uint8_t> read;
    int width = 0, height = 0;
    // Reading back before any present must fail rather than return an empty or stale picture.
    EXPECT_FALSE(host_->read_back_frame(read, width, height)) << "nothing was presented yet";
    // The second frame is smaller than the first: the texture must follow the frame size.
    const TestFrame frames[] = {TestFrame(window_width, window_height), TestFrame(32, 24)};
    for (const TestFrame& frame : frames) {
        SCOPED_TRACE(std::to_string(frame.width) + "x" + std::to_string(frame.height));
        host_->present(0, frame.view(), 0, 0);
        ASSERT_TRUE(host_->read_back_frame(read, width, height)) << SDL_GetError();
        expect_same_colours(frame, read, width, height);
    }
}

// The frame step runs on the script thread in background script mode: what it presents and
// asks of the window shows once the main thread polls.
TEST_F(SdlHostTest, WorkFromAnotherThreadIsDoneAtTheNextPoll) {
    const TestFrame frame(window_width, window_height);
    // The present and the title change are only queued from this thread; joining first ensures
    // both are queued before the main thread polls.
    std::thread other([&] {
        host_->present(0, frame.view(), 0, 0);
        host_->set_window_title(0, "\x83\x67\x83\x58\x83\x65");  // "トステ"
    });
    other.join();
    Event event;
    // Polling until the queue is empty lets the host carry out the queued work on this thread.
    while (host_->poll_event(event)) {
    }
    EXPECT_EQ(window_title(), "トステ");
    std::vector<std::uint8_t> read;
    int width = 0, height = 0;
    ASSERT_TRUE(host_->read_back_frame(read, width, height)) << SDL_GetError();
    expect_same_colours(frame, read, width, height);
}

// A movie's picture goes over the frame, scaled to its rectangle, until it is hidden.
TEST_F(SdlHostTest, MoviePicturesGoOverTheFrameUntilHidden) {
    const TestFrame frame(window_width, window_height);
    host_->present(0, frame.view(), 0, 0);
    // A 2 × 2 picture of one colour, at four bytes per pixel and a stride of 8 with no padding.
    const std::uint8_t green[2 * 2 * 4] = {0x20, 0xC0, 0x30, 0xFF, 0x20, 0xC0, 0x30, 0xFF,
                                           0x20, 0xC0, 0x30, 0xFF, 0x20, 0xC0, 0x30, 0xFF};
    // The checks below place the picture over columns 8 to 27 and rows 4 to 19, that is 20 × 16
    // from (8, 4).
    host_->present_overlay(0, FrameView{green, 2, 2, 8}, 8, 4, 20, 16);
    std::vector<std::uint8_t> read;
    int width = 0, height = 0;
    ASSERT_TRUE(host_->read_back_frame(read, width, height)) << SDL_GetError();
    const auto bgr_at = [&](int x, int y) {
        const std::uint8_t* p = &read[static_cast<std::size_t>((y * width + x) * 4)];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The first and last covered pixels, and one inside.
    for (const auto& [x, y] : {std::pair{8, 4}, std::pair{27, 19}, std::pair{17, 11}}) {
        EXPECT_EQ(bgr_at(x, y), (std::array<int, 3>{0x20, 0xC0, 0x30})) << x << "," << y;
    }
    // Both neighbours lie in the top-left quadrant, where the frame is 0x10, 0x20, 0xF0.
    EXPECT_EQ(bgr_at(7, 4), (std::array<int, 3>{0x10, 0x20, 0xF0})) << "left of the movie: the frame";
    EXPECT_EQ(bgr_at(28, 19), (std::array<int, 3>{0x10, 0x20, 0xF0})) << "right of the movie: the frame";
    // After the overlay is hidden, the frame reads back whole again without being presented anew.
    host_->hide_overlay(0);
    ASSERT_TRUE(host_->read_back_frame(read, width, height)) << SDL_GetError();
    expect_same_colours(frame, read, width, height);
}

TEST_F(SdlHostTest, TitleIsShownAsUtf8) { EXPECT_EQ(window_title(), "テスト"); }

// Only the scancode is set and the key symbol stays zero, so the expected codes can come from
// nothing but the scancode.
SDL_Event key_event(Uint32 type, SDL_Scancode scancode, Uint32 window) {
    SDL_Event e{};
    e.key.type = type;
    e.key.windowID = window;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    return e;
}

SDL_Event button_event(Uint32 type, Uint8 button, int x, int y, Uint32 window) {
    SDL_Event e{};
    e.button.type = type;
    e.button.windowID = window;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event motion_event(int x, int y, Uint32 window) {
    SDL_Event e{};
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.windowID = window;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// The test expects the host to negate a flipped wheel: a flipped 1 arrives as -1.
SDL_Event wheel_event(int y, bool flipped, Uint32 window) {
    SDL_Event e{};
    e.wheel.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = window;
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
}

SDL_Event window_event(Uint8 what, Uint32 window) {
    SDL_Event e{};
    e.window.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = what;
    return e;
}

TEST_F(SdlHostTest, SdlEventsBecomeHostEvents) {
    const Uint32 id = host_->window_id();
    struct Case {
        SDL_Event pushed;
        std::vector<Event> expected;  // empty: the event is dropped
    };
    // Buttons map left to 1, right to 2, middle to 4 and X2 to 6. An X2 button event with no
    // coordinates expects x and y of 0.
    const Case cases[] = {
        {key_event(SDL_KEYDOWN, SDL_SCANCODE_A, id), {{EventKind::key_down, 0x41}}},
        {key_event(SDL_KEYDOWN, SDL_SCANCODE_MUTE, id), {}},
        {key_event(SDL_KEYUP, SDL_SCANCODE_LSHIFT, id), {{EventKind::key_up, 0x10}}},
        {key_event(SDL_KEYDOWN, SDL_SCANCODE_KP_0, id), {{EventKind::key_down, 0x60}}},
        {motion_event(10, 20, id), {{EventKind::mouse_move, 0, 10, 20}}},
        {button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 4, id), {{EventKind::mouse_down, 1, 3, 4}}},
        {button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 3, 4, id), {{EventKind::mouse_down, 2, 3, 4}}},
        {button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 5, 6, id), {{EventKind::mouse_up, 4, 5, 6}}},
        {button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_X2, 0, 0, id), {{EventKind::mouse_up, 6}}},
        {wheel_event(-2, false, id), {{EventKind::mouse_wheel, -2}}},
        {wheel_event(1, true, id), {{EventKind::mouse_wheel, -1}}},
        {window_event(SDL_WINDOWEVENT_FOCUS_LOST, id), {{EventKind::deactivated}}},
        {window_event(SDL_WINDOWEVENT_FOCUS_GAINED, id), {{EventKind::activated}}},
        {window_event(SDL_WINDOWEVENT_CLOSE, id + 100), {}},  // not our window
        {window_event(SDL_WINDOWEVENT_CLOSE, id), {{EventKind::close_requested}}},
    };
    std::vector<Event> expected;
    // Every event is pushed before any is polled, so the expected events form one run in the order
    // pushed; dropped events add nothing.
    for (const Case& c : cases) {
        SDL_Event pushed = c.pushed;
        // `SDL_PushEvent` returns 1 when the event was queued.
        ASSERT_EQ(SDL_PushEvent(&pushed), 1) << SDL_GetError();
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    }
    std::vector<Event> polled;
    Event event;
    while (host_->poll_event(event)) polled.push_back(event);

    // The window system may add events of its own around the pushed ones, never between them.
    auto start = std::search(polled.begin(), polled.end(), expected.begin(), expected.end());
    // On failure, all the polled events are printed through `PrintTo`.
    EXPECT_NE(start, polled.end()) << ::testing::PrintToString(polled);
}

}  // namespace
}  // namespace nv::host
