// The state of the one video and the one Flash movie that scripts can show over the main window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/movie_geometry.h"

namespace nv {

class VideoPlayback;

struct VideoState {
    VideoState();
    ~VideoState();
    VideoState(const VideoState&) = delete;
    VideoState& operator=(const VideoState&) = delete;

    std::string name;         // folded (lower case, "\" separators), as the script gave it
    MovieRect rect;           // script coordinates
    int volume = 256;         // 0..256
    bool playing = false;     // set by a start, cleared by a stop, a close and the movie's end
    std::unique_ptr<VideoPlayback> playback;  // the open video, shown until it is closed
};

// No Flash player exists here: the control is never made, so a Flash movie never becomes
// active. What the scripts gave is kept, since flash_query reads the rectangle back.
struct FlashState {
    std::string name;
    MovieRect rect;
    std::int64_t value = 0;         // the script's free value
    std::int64_t total_frames = 0;
    bool active = false;
    bool missing_player_noted = false;  // the trace says once that Flash cannot play
};

struct MovieState {
    VideoState video;
    FlashState flash;
};

}  // namespace nv
