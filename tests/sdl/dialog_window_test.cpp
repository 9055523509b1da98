// The SDL host's dialogs in real windows: the window shows the dialog as the font layer draws it
// (Japanese included), and the player's keys and clicks, sent through the X server, answer it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "host/dialogs/dialog_font.h"
#include "host/dialogs/standard_dialogs.h"
#include "host/encoding.h"
#include "host/font_rasteriser.h"
#include "host/sdl/sdl_dialog_window.h"
#include "host/sdl/sdl_host.h"

namespace nv::host {
namespace {

std::string sjis(std::u8string_view utf8) {
    return utf8_to_sjis(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

// What the dialog window showed when it was first drawn, and where it was.
struct Seen {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    int screen_x = 0;
    int screen_y = 0;
    bool timed_out = false;
};

// xdotool arguments for what the player does, given where the dialog is.
using PlayerAction = std::function<std::string(const Seen&)>;

PlayerAction keys(const std::string& names) {
    return [names](const Seen&) { return "key --delay 50 " + names; };
}

class SdlDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
        std::string error;
        host_ = SdlHost::create(error);
        if (!host_) GTEST_SKIP() << "no display: " << error;
        fonts_ = make_system_font_rasteriser();
        font_ = DialogFont::open(*fonts_, dialog_text_height);
        if (font_ == nullptr) GTEST_SKIP() << "no font installed";
        bool japanese = false;
        for (const FontFamily& f : fonts_->families()) japanese = japanese || f.japanese;
        if (!japanese) GTEST_SKIP() << "no font covering Japanese is installed";
    }

    void TearDown() override {
        if (player_.joinable()) player_.join();
    }

    // Shows a dialog through `show` on this thread; once it is drawn, the player acts. Gives
    // what the window showed then.
    Seen answer_as_player(const PlayerAction& action, const std::function<void()>& show) {
        Seen seen;
        bool acted = false;
        const std::uint32_t start = SDL_GetTicks();
        host_->set_dialog_observer([&](SdlDialogWindow& window) {
            if (!acted) {
                acted = true;
                EXPECT_TRUE(window.read_back(seen.pixels, seen.width, seen.height)) << SDL_GetError();
                window.screen_position(seen.screen_x, seen.screen_y);
                const std::string command = "sleep 0.3; xdotool " + action(seen);
                player_ = std::thread([command] { std::system(command.c_str()); });
            } else if (SDL_GetTicks() - start > 15000 && !seen.timed_out) {
                // The player's input never arrived: close the window so the test can go on.
                seen.timed_out = true;
                SDL_Event close{};
                close.window.type = SDL_WINDOWEVENT;
                close.window.event = SDL_WINDOWEVENT_CLOSE;
                close.window.windowID = window.window_id();
                SDL_PushEvent(&close);
            }
        });
        show();
        host_->set_dialog_observer(nullptr);
        if (player_.joinable()) player_.join();
        EXPECT_TRUE(acted) << "the dialog was never drawn";
        EXPECT_FALSE(seen.timed_out) << "the player's input did not reach the dialog";
        return seen;
    }

    // A click on the centre of the button with this caption, where the window is.
    PlayerAction click(const Dialog& model, const std::string& caption) const {
        Rect area;
        for (const auto& w : model.widgets()) {
            const auto* b = dynamic_cast<const Button*>(w.get());
            if (b != nullptr && b->caption() == caption) area = b->area();
        }
        return [area](const Seen& seen) {
            const int x = seen.screen_x + area.x + area.width / 2;
            const int y = seen.screen_y + area.y + area.height / 2;
            return "mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.1 click 1";
        };
    }

    std::unique_ptr<SdlHost> host_;
    std::unique_ptr<FontRasteriser> fonts_;
    std::unique_ptr<DialogFont> font_;
    std::thread player_;
};

// The window shows exactly what the dialog paints with the font layer.
void expect_window_shows(const Seen& seen, Dialog& model, DialogFont& font) {
    Canvas expected(model.width(), model.height());
    model.paint(expected, font);
    ASSERT_EQ(seen.width, expected.width());
    ASSERT_EQ(seen.height, expected.height());
    int different = 0;
    for (int y = 0; y < seen.height; ++y) {
        for (int x = 0; x < seen.width; ++x) {
            const std::uint32_t got = seen.pixels[static_cast<std::size_t>(y * seen.width + x)] & 0xFFFFFF;
            if (got != expected.pixel(x, y) && ++different <= 3) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " want " << expected.pixel(x, y);
            }
        }
    }
    EXPECT_EQ(different, 0);
    // And the text is there: dark glyph pixels fill part of the text box.
    const Rect box = model.widgets().front()->area();
    int ink = 0;
    for (int y = box.y; y < box.bottom(); ++y) {
        for (int x = box.x + 1; x < box.right() - 1; ++x) {
            if ((seen.pixels[static_cast<std::size_t>(y * seen.width + x)] & 0xFF) < 0x60) ++ink;
        }
    }
    EXPECT_GT(ink, 300) << "glyph pixels in the text box";
}

TEST_F(SdlDialogTest, ErrorDialogShowsItsJapaneseReportAndTakesTheAnswer) {
    const std::string title = "NERIVO Debug Info.";
    const std::string report =
        sjis(u8"[対象ファイル]\nmain.nvs\n\n[場所]\n3 行目\n\n[内容]\n\n[cg/bg01]ファイルが\n存在しません。");
    Dialog probe = make_error_dialog(*font_, title, report, EditButton::enabled);
    const struct {
        const char* what;
        EditButton edit;
        PlayerAction action;
        ErrorDialogResult result;
    } cases[] = {
        {"Enter", EditButton::enabled, keys("Return"), ErrorDialogResult::edit_requested},
        {"Escape", EditButton::enabled, keys("Escape"), ErrorDialogResult::closed},
        {"Tab, Enter", EditButton::enabled, keys("Tab Return"), ErrorDialogResult::closed},
        {"click Edit", EditButton::enabled, click(probe, "Edit"), ErrorDialogResult::edit_requested},
        {"click Close", EditButton::enabled, click(probe, "Close"), ErrorDialogResult::closed},
        {"Enter, no edit", EditButton::disabled, keys("Return"), ErrorDialogResult::closed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorDialogResult result = ErrorDialogResult::closed;
        const Seen seen = answer_as_player(c.action, [&] { result = host_->error_dialog(title, report, c.edit); });
        EXPECT_EQ(result, c.result);
        Dialog model = make_error_dialog(*font_, title, report, c.edit);
        expect_window_shows(seen, model, *font_);
    }
}

TEST_F(SdlDialogTest, MessageBoxesAnswerWithTheirButtons) {
    const std::string text = sjis(u8"終了します。よろしいですか？");
    Dialog yes_no = make_message_box(*font_, "", text, MessageBoxButtons::yes_no);
    const struct {
        const char* what;
        MessageBoxButtons buttons;
        PlayerAction action;
        MessageBoxAnswer answer;
    } cases[] = {
        {"click No", MessageBoxButtons::yes_no, click(yes_no, "No"), 1},
        {"Enter", MessageBoxButtons::ok_cancel, keys("Return"), 0},
        {"Escape", MessageBoxButtons::yes_no_cancel, keys("Escape"), 2},
        {"Right, Space", MessageBoxButtons::yes_no_cancel, keys("Right space"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessageBoxAnswer answer = -1;
        const Seen seen = answer_as_player(c.action, [&] { answer = host_->message_box("", text, c.buttons); });
        EXPECT_EQ(answer, c.answer);
        Dialog model = make_message_box(*font_, "", text, c.buttons);
        expect_window_shows(seen, model, *font_);
    }
}

// In background script mode a dialog is asked for on the frame thread: the SDL thread shows it
// at its next poll while the asking thread waits for the answer.
TEST_F(SdlDialogTest, DialogAskedOnAnotherThreadIsShownByThePollingThread) {
    std::atomic<bool> done{false};
    MessageBoxAnswer answer = -1;
    answer_as_player(keys("Tab Return"), [&] {
        std::thread frame_thread([&] {
            answer = host_->message_box("", sjis(u8"保存しますか？"), MessageBoxButtons::yes_no);
            done = true;
        });
        const std::uint32_t start = SDL_GetTicks();
        Event event;
        while (!done && SDL_GetTicks() - start < 30000) {
            while (host_->poll_event(event)) {
            }
            host_->main_thread_pause();
        }
        frame_thread.join();
    });
    EXPECT_EQ(answer, 1);
}

// The input dialog takes typed text through the window system's text input, and only its OK
// button (or Enter) ends it; a script's message box opens on its default button.
TEST_F(SdlDialogTest, InputDialogTakesTypedTextAndScriptBoxesTheirDefault) {
    InputDialogRequest request;
    request.caption = sjis(u8"名前");
    request.text = sjis(u8"名前を入れてください。");
    request.initial = "x";
    request.max_bytes = 4;
    std::optional<std::string> entered;
    answer_as_player(keys("a b c d BackSpace Escape Return"), [&] { entered = host_->input_dialog(request); });
    ASSERT_TRUE(entered.has_value());
    EXPECT_EQ(*entered, "xab") << "the limit took no d; Backspace took the c; Escape did nothing";

    MessageBoxAnswer answer = -1;
    answer_as_player(keys("Return"), [&] {
        answer = host_->script_message_box("", sjis(u8"保存しますか？"),
                                           MessageBoxStyle{MessageBoxButtons::yes_no, 1, MessageBoxIcon::question});
    });
    EXPECT_EQ(answer, 1);
}

}  // namespace
}  // namespace nv::host
