// The movie commands: movie_play (opcode 56), movie_stop (57), video_query (58), and the Flash
// commands flash_open (17), flash_close (18) and flash_query (19).
//
// Flash movies have no player on this system. flash_open still checks the file and keeps what
// the script gave, but the control is never made: the movie has no frames and never becomes
// active, and flash_query answers as it does without a control.
#include "audio/movie_commands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "audio/movie_state.h"
#include "audio/video_playback.h"
#include "engine/engine.h"
#include "engine/error_report.h"
#include "graphics/assignment_rules.h"
#include "host/host.h"
#include "script/arguments.h"
#include "script/commands/commands.h"
#include "script/vm_state.h"
#include "platform/file_queries.h"
#include "storage/loose_files.h"
#include "storage/names.h"

namespace nv {

namespace {

namespace op {
constexpr int flash_open = 17, flash_close = 18, flash_query = 19;
constexpr int movie_play = 56, movie_stop = 57, video_query = 58;
}  // namespace op

// Parameter ids shared by movie_play and flash_open.
namespace param {
constexpr int file = 0, start = 1, x = 2, y = 3, width = 4, height = 5;
constexpr int volume = 6, value = 6;  // movie_play's volume, flash_open's free value
}  // namespace param

// Parameters 2..5 combined with the stored rectangle by their operators.
void update_rect(Arguments& a, MovieRect& rect) {
    std::int64_t* fields[] = {&rect.x, &rect.y, &rect.width, &rect.height};
    for (int k = 0; k < 4; ++k) {
        const int id = param::x + k;
        if (a.present(id)) *fields[k] = assign::plain(a.slot(id).op, *fields[k], a.value(id));
    }
}

// A new file: the sides of the rectangle this call did not give go back to the whole screen.
void reset_rect_not_given(Engine& e, Arguments& a, MovieRect& rect) {
    if (!a.present(param::x)) rect.x = 0;
    if (!a.present(param::y)) rect.y = 0;
    if (!a.present(param::width)) rect.width = e.windows[0].screen_width;
    if (!a.present(param::height)) rect.height = e.windows[0].screen_height;
}

int movie_play() {
    Engine& e = current_engine();
    Arguments& a = script_state(e).args;
    if (evaluate_arguments(e, op::movie_play) != 0) return -1;
    VideoState& v = e.movie.video;
    update_rect(a, v.rect);
    if (a.present(param::file)) {
        const std::string name = folded_name(a.text(param::file));
        reset_rect_not_given(e, a, v.rect);
        if (!file_exists(e, FileKind::file, name)) return 0;
        v.name = name;
        v.playing = false;
    }
    if (a.present(param::volume)) {
        v.volume = static_cast<int>(std::clamp<std::int64_t>(a.value(param::volume), std::numeric_limits<int>::min(),
                                                              std::numeric_limits<int>::max()));
        apply_video_volume(e);
    }
    if (a.present(param::start)) {
        if (a.value(param::start) == 1) {
            if (start_video(e) != 0) return -1;
            v.playing = true;
        } else if (a.value(param::start) == 0) {
            stop_video(e);
            v.playing = false;
        }
    }
    return 0;
}

int movie_stop() {
    Engine& e = current_engine();
    if (evaluate_arguments(e, op::movie_stop) != 0) return -1;
    close_video(e);
    return 0;
}

// The MPEG kind of the file a script names, read from the game folder; 0 when it cannot be read.
int file_mpeg_kind(Engine& e, const std::string& name) {
    const std::string path = resolve_loose_file(e.process.program_folder, folded_name(name));
    if (path.empty()) return 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    std::array<std::uint8_t, 5> first{};
    const std::size_t n = std::fread(first.data(), 1, first.size(), f);
    std::fclose(f);
    return mpeg_kind(std::span<const std::uint8_t>(first.data(), n));
}

int video_query() {
    Engine& e = current_engine();
    Arguments& a = script_state(e).args;
    if (evaluate_arguments(e, op::video_query) != 0) return -1;
    constexpr int destination = 7;
    if (!a.present(destination)) return 0;
    const VideoState& v = e.movie.video;
    const std::int64_t answers[] = {v.playing ? 1 : 0, v.rect.x, v.rect.y, v.rect.width, v.rect.height, v.volume};
    for (int k = 0; k <= 6; ++k) {
        if (!a.present(k)) continue;
        const std::int64_t answer = k == 6 ? file_mpeg_kind(e, a.text(6)) : answers[k];
        return store_integer(e, a.slot(destination), answer) == -2 ? -1 : 0;
    }
    return 0;
}

int flash_open() {
    Engine& e = current_engine();
    Arguments& a = script_state(e).args;
    if (evaluate_arguments(e, op::flash_open) != 0) return -1;
    FlashState& f = e.movie.flash;
    update_rect(a, f.rect);
    if (a.present(param::value)) f.value = a.value(param::value);
    if (a.present(param::file)) {
        const std::string name = folded_name(a.text(param::file));
        reset_rect_not_given(e, a, f.rect);
        if (!file_exists(e, FileKind::file, name)) {
            report_error(104060, true, name);
            return -1;
        }
        f.name = name;
        f.active = false;
    }
    if (a.present(param::start) && a.value(param::start) == 1) {
        // The control cannot be made: no window, no frames, nothing active.
        f.total_frames = 0;
        f.active = false;
        if (!f.missing_player_noted) {
            f.missing_player_noted = true;
            e.host.trace("flash: no Flash player exists on this system; \"" + f.name +
                         "\" and every later Flash movie are not shown");
        }
    }
    return 0;
}

int flash_close() {
    Engine& e = current_engine();
    if (evaluate_arguments(e, op::flash_close) != 0) return -1;
    FlashState& f = e.movie.flash;
    f.name.clear();
    f.active = false;
    f.value = 0;
    f.total_frames = 0;
    return 0;
}

int flash_query() {
    Engine& e = current_engine();
    Arguments& a = script_state(e).args;
    if (evaluate_arguments(e, op::flash_query) != 0) return -1;
    constexpr int destination = 9;
    if (!a.present(destination)) return 0;
    const FlashState& f = e.movie.flash;
    // Without a control nothing plays and the root variable cannot be read: both give 0.
    const std::int64_t answers[] = {0, 0, f.rect.x, f.rect.y, f.rect.width, f.rect.height,
                                    0, f.active ? f.value : 0, f.active ? f.total_frames : 0};
    for (int k = 0; k <= 8; ++k) {
        if (a.present(k)) return store_integer(e, a.slot(destination), answers[k]) == -2 ? -1 : 0;
    }
    return 0;
}

}  // namespace

void install_movie_handlers(HandlerTable& table) {
    table[op::flash_open] = flash_open;
    table[op::flash_close] = flash_close;
    table[op::flash_query] = flash_query;
    table[op::movie_play] = movie_play;
    table[op::movie_stop] = movie_stop;
    table[op::video_query] = video_query;
}

}  // namespace nv
