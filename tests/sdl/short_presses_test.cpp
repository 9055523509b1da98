// Clicks and key taps much shorter than a frame, sent through the X server as a player's mouse
// and keyboard send them, each count once in the engine's input counters.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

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
    sdl->show_window();
    SDL_Window* window = SDL_GetWindowFromID(sdl->window_id());
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);

    // Frames run at about 60 a second while the taps come 50 ms apart, each held 1 ms.
    const std::string taps =
        "xdotool mousemove " + std::to_string(x + 20) + " " + std::to_string(y + 20) + " sleep 0.2" +
        " && for i in $(seq 20); do xdotool mousedown 1 sleep 0.001 mouseup 1 sleep 0.05; done" +
        " && for i in $(seq 20); do xdotool keydown Return sleep 0.001 keyup Return sleep 0.05; done";
    std::atomic<bool> done{false};
    std::thread player([&] {
        std::system(taps.c_str());
        done = true;
    });
    const std::uint32_t start = SDL_GetTicks();
    int quiet_frames = 0;
    while (quiet_frames < 10 && SDL_GetTicks() - start < 30000) {
        drain_messages(e);
        input_snapshot(e);
        poll_input(e);
        SDL_Delay(16);
        if (done) ++quiet_frames;
    }
    player.join();
    EXPECT_EQ(e.input.press_count[1], 20) << "clicks";
    EXPECT_EQ(e.input.press_count[0x0D], 20) << "Return taps";
}

}  // namespace
}  // namespace nv
