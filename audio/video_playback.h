// Playing the script's video: a decoded video file (host/video_file.h) shown over the main
// window and heard through the sound mixer.
//
// The movie's clock is the engine's millisecond clock from the start. Each frame step feeds the
// sound a little ahead of the mixer's play cursor and shows the newest picture that is due, so
// sound and pictures keep together as long as the clock and the sound device agree. The end
// is reached when both the pictures and the sound have run out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/movie_geometry.h"
#include "host/mixer/mixer.h"
#include "host/video_file.h"

namespace nv {

struct Engine;
namespace host { class Host; }

class VideoPlayback {
public:
    // Sound goes to `mixer`; none without a sound device.
    VideoPlayback(host::Host& host, host::Mixer* mixer, std::unique_ptr<host::VideoFile> file);
    ~VideoPlayback();
    VideoPlayback(const VideoPlayback&) = delete;
    VideoPlayback& operator=(const VideoPlayback&) = delete;

    // Begins from the start of the file, shown at `mapped` (client pixels of the main window).
    void start(std::uint32_t now_ms, int volume, const MovieRect& mapped);
    // Halts pictures and sound; the last picture stays shown.
    void stop();
    void set_volume(int volume);
    // One frame step: sound fed, the picture due shown. True once, when the end is reached.
    bool step(std::uint32_t now_ms, const MovieRect& mapped);

    bool running() const { return running_; }
    // Whether the last step (or the start) put a new picture on the screen.
    bool picture_changed() const { return picture_changed_; }
    host::BufferId sound_buffer() const { return buffer_; }

private:
    void feed_sound(bool wait);
    void show(const MovieRect& mapped);

    host::Host& host_;
    host::Mixer* mixer_ = nullptr;
    std::unique_ptr<host::VideoFile> file_;
    host::BufferId buffer_ = 0;
    std::uint32_t ring_frames_ = 0;
    std::uint32_t started_ms_ = 0;
    bool running_ = false;
    bool ended_ = false;

    // Sound, in frames of the mixer's rate (two 16-bit samples each).
    std::uint64_t written_ = 0;        // frames put into the ring since the start
    std::uint64_t played_ = 0;         // frames the mixer has played since the start
    std::uint64_t sound_end_ = 0;      // frames of real sound written, once the sound has ended
    bool sound_done_ = false;
    std::uint32_t last_cursor_ = 0;
    std::vector<std::int16_t> scratch_;

    host::VideoPicture picture_;       // the picture shown
    MovieRect shown_at_;
    bool picture_shown_ = false;
    bool picture_changed_ = false;
};

// The commands' side: 0, or -1 after a report (101510 without a name, 101520 when the file
// cannot be played; neither is fatal).
int start_video(Engine& e);
void stop_video(Engine& e);
// Ends the video: the picture goes, the name and the playing flag are cleared, the volume is
// full again.
void close_video(Engine& e);
void apply_video_volume(Engine& e);
// The main window's display as the movie mapping needs it.
MovieDisplay movie_display(const Engine& e);

}  // namespace nv
