#include "audio/video_playback.h"

#include <algorithm>

#include "audio/movie_state.h"
#include "audio/sound_units.h"
#include "engine/engine.h"
#include "engine/error_report.h"
#include "engine/subsystems.h"
#include "host/host.h"
#include "storage/data_file.h"
#include "storage/loose_files.h"

namespace nv {

namespace {

// The sound is kept this far ahead of the mixer, in a ring that holds a second: enough for a
// frame step that comes late, little enough that a stop is heard at once.
constexpr int sound_lead_ms = 200;
constexpr int sound_ring_ms = 1000;

}  // namespace

VideoState::VideoState() = default;
VideoState::~VideoState() = default;

VideoPlayback::VideoPlayback(host::Host& host, host::Mixer* mixer, std::unique_ptr<host::VideoFile> file)
    : host_(host), mixer_(mixer), file_(std::move(file)) {}

VideoPlayback::~VideoPlayback() {
    if (buffer_ != 0) mixer_->release_buffer(buffer_);
    if (picture_shown_) host_.hide_overlay(host::main_window);
}

void VideoPlayback::start(std::uint32_t now_ms, int volume, const MovieRect& mapped) {
    const bool wait = host_.waits_for_decoding();
    if (mixer_ != nullptr && file_->has_audio()) {
        const host::PcmFormat format{2, mixer_->device_rate(), 16};
        ring_frames_ = static_cast<std::uint32_t>(mixer_->device_rate()) * sound_ring_ms / 1000;
        buffer_ = mixer_->create_buffer(format, ring_frames_ * 4);
    }
    started_ms_ = now_ms;
    running_ = true;
    if (buffer_ != 0) {
        feed_sound(wait);
        set_volume(volume);
        mixer_->play(buffer_, true);
    }
    if (file_->has_video() && file_->take_picture(0, picture_, wait)) show(mapped);
}

void VideoPlayback::stop() {
    running_ = false;
    if (buffer_ != 0) mixer_->stop(buffer_);
}

void VideoPlayback::set_volume(int volume) {
    if (buffer_ != 0) mixer_->set_volume(buffer_, volume_to_hundredths_db(volume));
}

void VideoPlayback::feed_sound(bool wait) {
    if (buffer_ == 0) {
        // No buffer for the sound: what was decoded is dropped, so that it never piles up.
        if (file_->has_audio()) file_->skip_audio(std::size_t{1} << 30, false);
        return;
    }
    std::uint32_t play = 0, write = 0;
    if (!mixer_->position(buffer_, play, write)) return;
    const std::uint32_t ring_bytes = ring_frames_ * 4;
    played_ += ((play + ring_bytes - last_cursor_) % ring_bytes) / 4;
    last_cursor_ = play;
    if (written_ < played_) {
        // The mixer overtook us (a late frame step on a real clock): skip what was missed.
        if (!sound_done_) file_->skip_audio(static_cast<std::size_t>(played_ - written_), false);
        written_ = played_;
    }
    const std::uint64_t target = played_ + static_cast<std::uint64_t>(mixer_->device_rate()) * sound_lead_ms / 1000;
    while (written_ < target) {
        const auto wanted = static_cast<std::size_t>(target - written_);
        scratch_.assign(wanted * 2, 0);
        std::size_t got = 0;
        if (!sound_done_) {
            got = file_->take_audio(scratch_.data(), wanted, wait);
            if (got == 0 && file_->audio_ended()) {
                sound_done_ = true;
                sound_end_ = written_;
            }
        }
        // After the end the ring is filled with silence, so that nothing old is heard again.
        if (got == 0 && sound_done_) got = wanted;
        if (got == 0) break;  // the decoder is behind; the next step continues
        const auto offset = static_cast<std::uint32_t>(written_ % ring_frames_) * 4;
        mixer_->write(buffer_, offset, scratch_.data(), static_cast<std::uint32_t>(got * 4));
        written_ += got;
    }
}

void VideoPlayback::show(const MovieRect& mapped) {
    if (picture_.bgra.empty() || mapped.width <= 0 || mapped.height <= 0) return;
    const host::FrameView view{picture_.bgra.data(), picture_.width, picture_.height, picture_.width * 4};
    host_.present_overlay(host::main_window, view, static_cast<int>(mapped.x), static_cast<int>(mapped.y),
                          static_cast<int>(mapped.width), static_cast<int>(mapped.height));
    shown_at_ = mapped;
    picture_shown_ = true;
    picture_changed_ = true;
}

bool VideoPlayback::step(std::uint32_t now_ms, const MovieRect& mapped) {
    picture_changed_ = false;
    if (!running_) {
        if (picture_shown_ && !(mapped == shown_at_)) show(mapped);
        return false;
    }
    const bool wait = host_.waits_for_decoding();
    feed_sound(wait);
    const std::int64_t elapsed = static_cast<std::uint32_t>(now_ms - started_ms_);
    if (file_->has_video()) {
        if (file_->take_picture(elapsed, picture_, wait) || !(mapped == shown_at_)) show(mapped);
    }
    const bool pictures_over = !file_->has_video() || (file_->pictures_ended() && elapsed >= file_->last_picture_end_ms());
    const bool sound_over = buffer_ == 0 || (sound_done_ && played_ >= sound_end_);
    if (!pictures_over || !sound_over) return false;
    // The last picture stays until the video is closed, as a player's window keeps it.
    stop();
    return true;
}

MovieDisplay movie_display(const Engine& e) {
    const WindowRecord& w = e.windows[0];
    MovieDisplay d;
    d.offset_x = e.display.offset_x;
    d.offset_y = e.display.offset_y;
    d.client_width = w.client_width;
    d.client_height = w.client_height;
    d.script_width = w.screen_width;
    d.script_height = w.screen_height;
    d.full_screen = e.display.full_screen;
    d.screen_width = e.display.display_width;
    d.screen_height = e.display.display_height;
    return d;
}

namespace {

MovieRect mapped_video_rect(const Engine& e) {
    return map_movie_rect(e.movie.video.rect, movie_display(e), e.user_config.movie_method);
}

}  // namespace

int start_video(Engine& e) {
    VideoState& v = e.movie.video;
    v.playback.reset();
    e.movie_flag_a = e.movie_flag_b = false;
    if (v.name.empty()) {
        report_error_plain(101510, false);
        return -1;
    }
    host::Mixer* mixer = e.config.sound_enabled ? e.host.mixer() : nullptr;
    const int audio_rate = mixer != nullptr ? mixer->device_rate() : 0;
    std::string why = "not found";
    std::unique_ptr<host::VideoFile> file;
    // A loose file is read as it plays; one packed into an archive (a bundled game's) from memory.
    if (const std::string path = resolve_loose_file(e.process.project_folder, v.name); !path.empty()) {
        file = host::open_video_file(path, audio_rate, why);
    } else if (FileRequest request; read_data_file(request, v.name, false, true) == read_ok) {
        file = host::open_video_data(std::move(request.data), audio_rate, why);
    }
    if (file == nullptr) {
        e.host.trace("movie " + v.name + ": " + why);
        report_error_plain(101520, false);
        return -1;
    }
    v.playback = std::make_unique<VideoPlayback>(e.host, mixer, std::move(file));
    const MovieRect mapped = mapped_video_rect(e);
    v.playback->start(e.host.now_ms(), v.volume, mapped);
    // Composing a frame the movie hides whole is wasted work; a smaller movie leaves it running.
    if (movie_covers_frame(mapped, movie_display(e))) e.movie_flag_a = e.movie_flag_b = true;
    return 0;
}

void stop_video(Engine& e) {
    if (e.movie.video.playback) e.movie.video.playback->stop();
}

void close_video(Engine& e) {
    VideoState& v = e.movie.video;
    const bool was_open = v.playback != nullptr;
    v.playback.reset();
    v.name.clear();
    v.playing = false;
    v.volume = 256;
    e.movie_flag_a = e.movie_flag_b = false;
    // The frame under the movie is shown again.
    if (was_open) e.display.redraw_main_window = true;
}

void apply_video_volume(Engine& e) {
    if (e.movie.video.playback) e.movie.video.playback->set_volume(e.movie.video.volume);
}

// The player's end notification: the playing flag goes.
void run_movie_step(Engine& e) {
    VideoState& v = e.movie.video;
    if (v.playback && v.playback->step(e.host.now_ms(), mapped_video_rect(e))) v.playing = false;
}

bool movie_picture_changed(const Engine& e) {
    return e.movie.video.playback != nullptr && e.movie.video.playback->picture_changed();
}

void release_movies(Engine& e) { close_video(e); }

}  // namespace nv
