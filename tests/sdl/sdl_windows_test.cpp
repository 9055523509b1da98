// The SDL host's windows under a real (or virtual) display: window events, sub windows, the
// menu band, shapes, the drag area through SDL's hit test, and the engine keeping the aspect
// ratio when the window is resized from outside.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/main_loop.h"
#include "engine/subsystems.h"
#include "host/dialogs/dialog_font.h"
#include "host/dialogs/standard_dialogs.h"
#include "host/font_rasteriser.h"
#include "host/sdl/sdl_dialog_window.h"
#include "host/sdl/sdl_host.h"

namespace nv::host {
namespace {

// std::system returns 0 only when the shell's "command -v" finds xdotool on the PATH, and its
// output is discarded; the tests that move the real pointer or type real keys skip without it.
bool have_xdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

// Polls until the window system has been quiet for a moment, keeping what came.
std::vector<Event> drain(SdlHost& host) {
    std::vector<Event> events;
    Event event;
    // Any polled event resets the count, so the loop ends only after five empty polls in a row,
    // about 50 ms of silence; a steady stream of events keeps it looping.
    for (int quiet_rounds = 0; quiet_rounds < 5;) {
        if (host.poll_event(event)) {
            events.push_back(event);
            quiet_rounds = 0;
        } else {
            ++quiet_rounds;
            SDL_Delay(10);
        }
    }
    return events;
}

// Waits (up to ten seconds) until `done` holds, polling the host meanwhile.
template <class Done>
bool poll_until(SdlHost& host, Done done, std::vector<Event>* seen = nullptr) {
    // The deadline is fixed once, and done() is checked before every poll, so a condition that
    // already holds returns true without polling at all.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Event event;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (host.poll_event(event)) {
            // Every polled event is recorded in seen, so a done() that reads the same vector sees
            // each event as soon as it arrives.
            if (seen != nullptr) seen->push_back(event);
        } else {
            // The sleep comes only on an empty queue, so a burst of events is read without delay.
            SDL_Delay(5);
        }
    }
    return true;
}

// Each test starts with a host whose 64x48 main window at index 0 is shown and whose startup
// events are drained, so assertions see only what the test itself causes.
class SdlWindows : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        host_ = SdlHost::create(error);
        // When no display can be opened the test body is skipped and host_ stays null.
        if (!host_) GTEST_SKIP() << "no display: " << error;
        ASSERT_TRUE(host_->create_window(0, WindowDescription{.title = "main", .width = 64, .height = 48}));
        host_->show_window(0, true);
        drain(*host_);
    }

    // Maps the host's window index to SDL's window through the SDL id the host reports.
    SDL_Window* sdl_window(int window = 0) const { return SDL_GetWindowFromID(host_->window_id(window)); }

    std::unique_ptr<SdlHost> host_;
};

// Builds a window event as the window manager would send it; e{} zeroes the fields not set here,
// so the event can be pushed straight into SDL's queue.
SDL_Event window_event(Uint8 what, Uint32 window, int data1 = 0, int data2 = 0) {
    SDL_Event e{};
    e.window.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = what;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

SDL_Event drop_event(Uint32 type, Uint32 window, const char* file = nullptr) {
    SDL_Event e{};
    e.drop.type = type;
    e.drop.windowID = window;
    // The file is copied with SDL_strdup so it lives in SDL's allocator, like the file of a real
    // drop event, rather than pointing at the caller's literal.
    e.drop.file = file != nullptr ? SDL_strdup(file) : nullptr;
    return e;
}

TEST_F(SdlWindows, WindowEventsNameTheirWindowAndKnowTheEngineAskedForThem) {
    // The sub window gets index 1, and its SDL id is read below so events can be addressed to it.
    ASSERT_TRUE(host_->create_window(1, WindowDescription{.title = "sub", .width = 40, .height = 30, .centred = false}));
    drain(*host_);
    const Uint32 main = host_->window_id(0), sub = host_->window_id(1);
    ASSERT_NE(sub, 0u);
    // A size the engine asked for comes back as an echo.
    host_->set_window_client_size(0, 70, 50);
    std::vector<Event> answer;
    // Only the last collected event is tested, so the wait ends at the first resized event,
    // whatever came before it.
    ASSERT_TRUE(poll_until(*host_, [&] { return !answer.empty() && answer.back().kind == EventKind::resized; }, &answer));
    EXPECT_EQ(answer.back().x, 70);
    // The size was set through the host, so the resize comes back marked as an echo and the engine
    // can tell it from the player's.
    EXPECT_TRUE(answer.back().echo);
    // Clears whatever else the resize produced so that the pushed batch is read on its own.
    drain(*host_);
    std::vector<SDL_Event> pushed = {
        window_event(SDL_WINDOWEVENT_CLOSE, sub),
        window_event(SDL_WINDOWEVENT_MAXIMIZED, main),
        window_event(SDL_WINDOWEVENT_SIZE_CHANGED, main, 90, 60),
        drop_event(SDL_DROPBEGIN, main),
        drop_event(SDL_DROPFILE, main, "/tmp/a b.png"),
        drop_event(SDL_DROPFILE, main, "/tmp/日本.txt"),
        drop_event(SDL_DROPCOMPLETE, main),
    };
    // SDL_PushEvent returns 1 when the event was queued.
    for (SDL_Event& e : pushed) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    std::vector<Event> polled;
    Event event;
    while (host_->poll_event(event)) polled.push_back(event);
    // Returns the first event of the kind, with x < 0 meaning any x; on a miss it records a
    // failure and returns an empty Event so the remaining checks still run.
    const auto find = [&](EventKind kind, int x = -1) {
        for (const Event& e : polled) {
            if (e.kind == kind && (x < 0 || e.x == x)) return e;
        }
        ADD_FAILURE() << "no event of kind " << static_cast<int>(kind);
        return Event{};
    };
    // The close request names the window by the host's index 1, not by SDL's id.
    EXPECT_EQ(find(EventKind::close_requested).window, 1);
    EXPECT_FALSE(find(EventKind::maximized).echo) << "the player's";
    // These events were pushed from outside, not requested through the host, so neither carries
    // the echo mark.
    EXPECT_FALSE(find(EventKind::resized, 90).echo) << "the player's";
    const Event dropped = find(EventKind::files_dropped);
    // The begin, two file and complete events come out as one files_dropped event whose paths keep
    // their order, including the space and the non-ASCII characters.
    EXPECT_EQ(dropped.paths, (std::vector<std::string>{"/tmp/a b.png", "/tmp/日本.txt"}));
}

TEST_F(SdlWindows, SubWindowAndMenuBandShowTheirFrames) {
    ASSERT_TRUE(host_->create_window(1, WindowDescription{.title = "sub", .width = 40, .height = 30, .centred = false}));
    host_->show_window(1, true);
    // 20x10 pixels at 4 bytes each; the stride passed to present is 20 * 4 = 80.
    std::vector<std::uint8_t> frame(20 * 10 * 4);
    for (std::size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = 0x20;
        frame[i + 1] = 0x40;
        frame[i + 2] = 0xE0;
    }
    // The frame goes to the sub window at offset (5, 6).
    host_->present(1, FrameView{frame.data(), 20, 10, 80}, 5, 6);
    std::vector<std::uint8_t> read;
    int width = 0, height = 0;
    ASSERT_TRUE(host_->read_back_frame(read, width, height, 1)) << SDL_GetError();
    EXPECT_EQ(width, 20);
    // The read back reports the frame's 20 pixels of width, not the window's 40, and byte 2 of the
    // first pixel is the 0xE0 written above.
    EXPECT_EQ(read[2], 0xE0);

    // The menu band sits above the client area: the window grows, events stay in client
    // coordinates and frames are drawn below the band.
    host_->set_menu_band(0, 20);
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl_window(0), &w, &h);
    // The band adds its 20 rows to the window: 48 + 20 = 68.
    EXPECT_EQ(h, 48 + 20);
    SDL_Event motion{};
    motion.motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = host_->window_id(0);
    motion.motion.x = 3;
    // In window coordinates y = 25 lies 5 rows below the 20-row band, so the host must report y =
    // 5.
    motion.motion.y = 25;
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    std::vector<Event> seen;
    ASSERT_TRUE(poll_until(*host_, [&] {
        for (const Event& e : seen) {
            if (e.kind == EventKind::mouse_move) return true;
        }
        return false;
    }, &seen));
    for (const Event& e : seen) {
        if (e.kind == EventKind::mouse_move) {
            EXPECT_EQ(e.y, 5);
        }
    }
    // Presented at (0, 0) of the main window, which now has the band above its client area.
    host_->present(0, FrameView{frame.data(), 20, 10, 80}, 0, 0);
    ASSERT_TRUE(host_->read_back_frame(read, width, height, 0));
    // The first pixel read back is the frame's, so the read back starts at the client origin below
    // the band.
    EXPECT_EQ(read[2], 0xE0) << "the frame under the band";
    EXPECT_TRUE(host_->window_geometry(0).exists);
    // The client height stays 48; the band's rows are counted outside it.
    EXPECT_EQ(host_->window_geometry(0).client_height, 48);
}

TEST_F(SdlWindows, ShapedWindowStillShowsItsFrame) {
    // Two rectangles: the top-left 32x24 quarter and the whole 64x24 bottom half; set_window_shape
    // returns false where the desktop cannot shape windows.
    const bool applied = host_->set_window_shape(0, {ShapeRect{0, 0, 32, 24}, ShapeRect{0, 24, 64, 24}});
    if (!applied) GTEST_SKIP() << "this desktop cuts no window to a shape";
    drain(*host_);
    EXPECT_TRUE(SDL_IsShapedWindow(sdl_window(0)));
    // Every byte is 0x80, and the stride is 64 * 4 = 256.
    std::vector<std::uint8_t> frame(64 * 48 * 4, 0x80);
    host_->present(0, FrameView{frame.data(), 64, 48, 64 * 4}, 0, 0);
    std::vector<std::uint8_t> read;
    int width = 0, height = 0;
    ASSERT_TRUE(host_->read_back_frame(read, width, height)) << SDL_GetError();
    // Pixel (0, 0) lies inside the first rectangle, so the shape has not hidden it from the read
    // back.
    EXPECT_EQ(read[0], 0x80);
}

// A press on the drag area goes to the window system (SDL's hit test), not to the game.
TEST_F(SdlWindows, PressOnTheDragAreaMovesTheWindowInstead) {
    if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
    auto area = std::make_shared<DragArea>();
    area->width = 64;
    area->height = 48;
    // One byte per client pixel, row by row; 1 marks the drag area.
    area->mask.assign(64 * 48, 0);
    for (int y = 0; y < 16; ++y) {
        // Marks the top-left 16x16 square; pixel (5, 5) is at index 5 * 64 + 5 = 325.
        for (int x = 0; x < 16; ++x) area->mask[static_cast<std::size_t>(y * 64 + x)] = 1;
    }
    // Client and game sizes are equal, so a client point maps to the same mask point.
    area->client_width = area->game_width = 64;
    area->client_height = area->game_height = 48;
    host_->set_drag_area(0, area);
    EXPECT_TRUE(host_->in_drag_area(0, 5, 5));
    EXPECT_FALSE(host_->in_drag_area(0, 40, 30));
    // The window is raised so that the xdotool click lands on it rather than on another window.
    SDL_RaiseWindow(sdl_window(0));
    int x = 0, y = 0;
    SDL_GetWindowPosition(sdl_window(0), &x, &y);
    const auto click = [&](int cx, int cy) {
        // The window's position is added to make screen coordinates for xdotool, which moves the
        // pointer there and presses button 1.
        std::system(("xdotool mousemove " + std::to_string(x + cx) + " " + std::to_string(y + cy) + " click 1").c_str());
        std::vector<Event> seen;
        // The result is ignored: after ten seconds without drag_started or mouse_up, the events
        // seen so far are returned and the checks below decide.
        poll_until(*host_, [&] {
            for (const Event& e : seen) {
                if (e.kind == EventKind::drag_started || e.kind == EventKind::mouse_up) return true;
            }
            return false;
        }, &seen);
        return seen;
    };
    const auto has = [](const std::vector<Event>& events, EventKind kind) {
        for (const Event& e : events) {
            if (e.kind == kind) return true;
        }
        return false;
    };
    const std::vector<Event> on_area = click(5, 5);
    EXPECT_TRUE(has(on_area, EventKind::drag_started));
    // A press in the drag area reaches the game only as drag_started, never as mouse_down.
    EXPECT_FALSE(has(on_area, EventKind::mouse_down));
    const std::vector<Event> elsewhere = click(40, 30);
    EXPECT_TRUE(has(elsewhere, EventKind::mouse_down));
    EXPECT_FALSE(has(elsewhere, EventKind::drag_started));
}

}  // namespace
}  // namespace nv::host

namespace nv {
namespace {

// The engine keeps the screen's ratio when something outside resizes its window, and Alt+Enter
// switches the engine to full screen and back.
TEST(SdlEngineWindow, ResizedFromOutsideKeepsTheRatio) {
    // Skips without xdotool, since the resizes below come from outside the process.
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    std::string error;
    std::unique_ptr<host::SdlHost> sdl = host::SdlHost::create(error);
    if (!sdl) GTEST_SKIP() << "no display: " << error;
    Engine e(*sdl);
    EngineScope scope(e);
    init_window_records(e);
    e.config.resizable = true;
    // Client and screen are both 320x240, a 4:3 ratio that the resizes below must keep.
    e.windows[0].client_width = e.windows[0].screen_width = 320;
    e.windows[0].client_height = e.windows[0].screen_height = 240;
    ASSERT_TRUE(create_main_window(e));
    sdl->show_window(0, true);
    SDL_Window* window = SDL_GetWindowFromID(sdl->window_id());
    // Runs the engine's message step until both SDL's window size and the engine's client width
    // match; the engine's client height appears only in the failure message.
    const auto size_is = [&](int w, int h) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int width = 0, height = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            drain_messages(e);
            SDL_GetWindowSize(window, &width, &height);
            if (width == w && height == h && e.windows[0].client_width == w) return true;
            SDL_Delay(10);
        }
        ADD_FAILURE() << "window " << width << "x" << height << ", engine " << e.windows[0].client_width << "x"
                      << e.windows[0].client_height << ", wanted " << w << "x" << h;
        return false;
    };
    drain_messages(e);
    // The window's X id, to resize it as a window manager would.
    std::string xid;
    {
        // xdotool search --sync waits until this process has a visible window and prints its id on
        // the first line.
        FILE* search = ::popen(("xdotool search --sync --onlyvisible --pid " + std::to_string(::getpid()) + " 2>/dev/null").c_str(), "r");
        char line[64];
        if (search != nullptr && std::fgets(line, sizeof line, search) != nullptr) xid = line;
        if (search != nullptr) ::pclose(search);
    }
    ASSERT_FALSE(xid.empty());
    // fgets keeps the line's newline; it is cut off before the id is used in a command.
    xid.erase(xid.find_last_not_of("\r\n") + 1);
    // Only the height changes (240 to 300), so the width follows it: 300 * 4 / 3 = 400, giving
    // 400x300.
    std::system(("xdotool windowsize " + xid + " 320 300").c_str());
    EXPECT_TRUE(size_is(400, 300)) << "the bottom edge dragged: the width follows";
    // The width changes by 240 (400 to 640) and the height by only 10, so the width wins: 640 * 3
    // / 4 = 480, giving 640x480.
    std::system(("xdotool windowsize " + xid + " 640 310").c_str());
    EXPECT_TRUE(size_is(640, 480)) << "a corner: the width changed more";

    // Alt+Enter from the keyboard: full screen on the desktop's mode (the window manager, where
    // there is one, gives the window the whole monitor), and back to the screen's size.
    SDL_RaiseWindow(window);
    // Input focus is needed so that xdotool's key goes to this window.
    SDL_SetWindowInputFocus(window);
    for (const bool on : {true, false}) {
        std::system("xdotool key alt+Return");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Runs the engine's message and input steps until full screen matches the wanted state or
        // ten seconds pass.
        while (e.display.full_screen != on && std::chrono::steady_clock::now() < deadline) {
            drain_messages(e);
            input_snapshot(e);
            poll_input(e);
            SDL_Delay(10);
        }
        EXPECT_EQ(e.display.full_screen, on);
        // SDL's desktop full-screen flag must agree with the engine's own full_screen state.
        EXPECT_EQ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP, on);
    }
    // Leaving full screen returns to the 320x240 screen size, not the 640x480 set before.
    EXPECT_TRUE(size_is(320, 240)) << "back at the screen's size";
    // Alt+Enter is handled by the engine, so Enter's press counter stays at zero.
    EXPECT_EQ(e.input.press_count[0x0D], 0) << "Enter was the engine's";
}

}  // namespace
}  // namespace nv

namespace nv {
namespace {

SDL_Event key_for(Uint32 window, SDL_Keycode key) {
    SDL_Event e{};
    e.key.type = SDL_KEYDOWN;
    e.key.windowID = window;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    // The scancode is derived from the keycode so code that reads either field sees the same key.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    return e;
}

// The close box of the main window asks in a dialog of the engine's own, titled with the game's
// title; Escape (No) keeps the game running, Enter (Yes) ends it.
TEST(SdlEngineWindow, ClosingAsksTheQuestionInADialog) {
    // Without a face to draw with, the question would go to a dialog of SDL's that no test can
    // answer.
    const std::unique_ptr<host::FontRasteriser> fonts = host::make_system_font_rasteriser();
    // Skips when no font can be opened at the dialog's text height.
    if (host::DialogFont::open(*fonts, host::dialog_text_height) == nullptr) GTEST_SKIP() << "no font installed";
    std::string error;
    std::unique_ptr<host::SdlHost> sdl = host::SdlHost::create(error);
    if (!sdl) GTEST_SKIP() << "no display: " << error;
    Engine e(*sdl);
    EngineScope scope(e);
    init_window_records(e);
    e.config.title = "\x83\x65\x83\x58\x83\x67";  // "テスト" in Shift-JIS
    e.windows[0].title = e.config.title;
    e.windows[0].client_width = e.windows[0].screen_width = 160;
    e.windows[0].client_height = e.windows[0].screen_height = 120;
    ASSERT_TRUE(create_main_window(e));
    sdl->show_window(0, true);
    // Escape comes first: it must leave the game running so that the Return round can still ask.
    for (const SDL_Keycode answer : {SDLK_ESCAPE, SDLK_RETURN}) {
        std::string title;
        bool answered = false;
        sdl->set_dialog_observer([&](host::SdlDialogWindow& dialog) {
            // The observer may be called again while the dialog is open; the flag makes only the
            // first call read the title and push the key.
            if (answered) return;
            answered = true;
            title = SDL_GetWindowTitle(dialog.window());
            EXPECT_TRUE(e.close_box_open) << "the frame step waits while the question is open";
            // The key is addressed to the dialog's own window, not to the main window.
            SDL_Event key = key_for(dialog.window_id(), answer);
            SDL_PushEvent(&key);
        });
        SDL_Event close{};
        close.window.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        close.window.windowID = sdl->window_id();
        ASSERT_EQ(SDL_PushEvent(&close), 1);
        // The close is handled inside this call: the dialog opens, the observer answers it and the
        // dialog closes before it returns.
        drain_messages(e);
        // The observer captures this round's locals by reference, so it is removed before they go
        // out of scope.
        sdl->set_dialog_observer(nullptr);
        EXPECT_TRUE(answered) << "no question was asked";
        EXPECT_EQ(title, "テスト");
        EXPECT_FALSE(e.close_box_open);
        // Only the Return answer sets quit_request.
        EXPECT_EQ(e.quit_request.load(), answer == SDLK_RETURN);
    }
}

}  // namespace
}  // namespace nv
