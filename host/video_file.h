// A video file decoded in the background: the stand-in for the system's media players.
//
// Opening reads the container, opens a decoder for the first video and the first audio stream
// and decodes the first picture (or the first sound when there is no picture), so that a file
// that cannot be played fails here rather than later. A thread of its own then decodes ahead
// into two short queues: pictures as BGRA at the video's own size, and sound as interleaved
// 16-bit stereo at the rate asked for. The caller takes from the queues by the time of the
// movie's clock; a file that turns out damaged further on just ends where decoding stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nv::host {

struct VideoPicture {
    std::vector<std::uint8_t> bgra;  // width x height, rows top-down, alpha 0xFF
    int width = 0;
    int height = 0;
    std::int64_t start_ms = 0;       // when the picture is due, from the start of the movie
};

class VideoFile {
public:
    virtual ~VideoFile() = default;

    bool has_video() const { return width_ > 0; }
    bool has_audio() const { return has_audio_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The newest picture due at `ms` that was not taken yet, dropping older ones; false when
    // there is none. With `wait` it first waits until the decoder has got past `ms` (or to the
    // end), so that the answer does not depend on how fast the decoder runs.
    virtual bool take_picture(std::int64_t ms, VideoPicture& picture, bool wait) = 0;

    // Up to `frames` frames of sound (two samples each); fewer when the decoder has no more
    // yet. With `wait` it waits for the decoder until it has them all or the sound has ended.
    virtual std::size_t take_audio(std::int16_t* out, std::size_t frames, bool wait) = 0;
    // Drops up to `frames` frames of sound (the player fell behind); how many were dropped.
    virtual std::size_t skip_audio(std::size_t frames, bool wait) = 0;

    // Decoding has ended (end of file or a damaged part) and everything decoded was taken.
    virtual bool pictures_ended() = 0;
    virtual bool audio_ended() = 0;
    // When the last picture taken stops being shown: its start plus one frame period.
    virtual std::int64_t last_picture_end_ms() = 0;

protected:
    int width_ = 0;
    int height_ = 0;
    bool has_audio_ = false;
};

// Opens the file at the host path `path` for decoding, with sound at `audio_rate` Hz (0: the
// sound is left out). nullptr and a reason in `error` when it cannot be played.
std::unique_ptr<VideoFile> open_video_file(const std::string& path, int audio_rate, std::string& error);
// The same for a file held in memory (an archive entry).
std::unique_ptr<VideoFile> open_video_data(std::vector<std::uint8_t> data, int audio_rate, std::string& error);

// Both decode in the video module (host/video/video_module.h), looked for beside the program and
// in its lib/ folder. A program that lives elsewhere, such as a test program, names the folder
// that holds it before the first movie opens.
void set_video_module_folder(const std::string& folder);

}  // namespace nv::host
