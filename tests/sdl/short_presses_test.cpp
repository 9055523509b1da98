// Clicks and key taps much shorter than a frame, sent through the X server as a player's mouse
// and keyboard send them, each count once in the engine's input counters, even when the whole
// tap falls between two frames.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/engine.h"
#include "engine/main_loop.h"
#include "engine/subsystems.h"
#include "host/sdl/sdl_host.h"

namespace nv {
namespace {

TEST(SdlShortPresses, EveryOneMillisecondTapCounts) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    std::string error;
    std::unique_ptr<host::SdlHost> sdl = host::SdlHost::create(error);
    if (!sdl) GTEST_SKIP() << "no display: " << error;
    Engine e(*sdl);
    EngineScope scope(e);
    e.windows[0].client_width = e.windows[0].screen_width = 64;
    e.windows[0].client_height = e.windows[0].screen_height = 48;
    ASSERT_TRUE(create_main_window(e));
    sdl->show_window(0, true);
    SDL_Window* window = SDL_GetWindowFromID(sdl->window_id());
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);

    const auto frame = [&e] {
        drain_messages(e);
        input_snapshot(e);
        poll_input(e);
    };
    const auto tap = [&frame](const std::string& xdotool_actions) {
        // The whole tap happens between two frames, as a quick click does between two samples.
        std::system(("xdotool " + xdotool_actions).c_str());
        SDL_Delay(20);
        frame();
        frame();
    };
    std::system(("xdotool mousemove " + std::to_string(x + 20) + " " + std::to_string(y + 20)).c_str());
    SDL_Delay(100);
    frame();
    for (int i = 0; i < 20; ++i) tap("mousedown 1 sleep 0.001 mouseup 1");
    for (int i = 0; i < 20; ++i) tap("keydown Return sleep 0.001 keyup Return");
    EXPECT_EQ(e.input.press_count[1], 20) << "clicks";
    EXPECT_EQ(e.input.press_count[0x0D], 20) << "Return taps";
}

}  // namespace
}  // namespace nv
