// The video decoder as a loadable module.
//
// The decoder links FFmpeg, whose libraries take longer to load than the whole rest of the
// engine. It is therefore built as a module of its own (libnerivo-video.so, beside the engine or
// in its lib/ folder) that the engine loads when it first opens a movie; a game that shows none
// never loads it. The module hands out one table of entry points; the engine refuses a module
// whose table was built for another version of this interface.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/video_file.h"

namespace nv::host {

// Raised whenever VideoFile, VideoPicture or these entry points change shape.
constexpr int video_module_interface = 1;

struct VideoModule {
    int interface = video_module_interface;
    std::unique_ptr<VideoFile> (*open_file)(const std::string& path, int audio_rate, std::string& error);
    std::unique_ptr<VideoFile> (*open_data)(std::vector<std::uint8_t> data, int audio_rate, std::string& error);
};

}  // namespace nv::host

// The module's one exported symbol.
#define NERIVO_VIDEO_MODULE_ENTRY "nerivo_video_module"
extern "C" const nv::host::VideoModule* nerivo_video_module();
