// open_video_file and open_video_data through the video module, loaded on first use.
#include <dlfcn.h>

#include <mutex>
#include <string>
#include <vector>

#include "host/process.h"
#include "host/video/video_module.h"

namespace nv::host {

namespace {

constexpr const char* module_file = "libnerivo-video.so";

std::string& extra_folder() {
    static std::string folder;
    return folder;
}

struct LoadedModule {
    const VideoModule* module = nullptr;
    std::string error;  // why there is none
};

// In the folder a program named, beside the engine, then in its lib/ folder (a bundle). Always
// by full path: the loader's own search would use the run path of whichever library called
// dlopen, which under a sanitizer is the sanitizer's.
LoadedModule load_module() {
    const std::string folder = executable_folder();
    std::vector<std::string> candidates;
    if (!extra_folder().empty()) candidates.push_back(extra_folder() + "/" + module_file);
    candidates.push_back(folder + module_file);
    candidates.push_back(folder + "lib/" + module_file);
    std::string reasons;
    const auto add_reason = [&reasons](const std::string& why) { reasons += (reasons.empty() ? "" : "; ") + why; };
    for (const std::string& candidate : candidates) {
        void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = ::dlerror();
            // A module that exists but cannot be loaded (a library it needs is missing) says so.
            if (why != nullptr && std::string(why).find("No such file") == std::string::npos) {
                add_reason(why);
            }
            continue;
        }
        using Entry = const VideoModule* (*)();
        const auto entry = reinterpret_cast<Entry>(::dlsym(handle, NERIVO_VIDEO_MODULE_ENTRY));
        const VideoModule* module = entry != nullptr ? entry() : nullptr;
        if (module == nullptr || module->interface != video_module_interface) {
            add_reason(candidate + " belongs to another version of the engine");
            ::dlclose(handle);
            continue;
        }
        return {module, {}};  // kept loaded until the process ends
    }
    return {nullptr, "movies cannot be played: the video module " + std::string(module_file) +
                         (reasons.empty() ? " is not installed beside the engine" : " cannot be loaded: " + reasons)};
}

const LoadedModule& video_module() {
    static std::once_flag once;
    static LoadedModule loaded;
    std::call_once(once, [] { loaded = load_module(); });
    return loaded;
}

}  // namespace

void set_video_module_folder(const std::string& folder) { extra_folder() = folder; }

std::unique_ptr<VideoFile> open_video_file(const std::string& path, int audio_rate, std::string& error) {
    const LoadedModule& loaded = video_module();
    if (loaded.module == nullptr) {
        error = loaded.error;
        return nullptr;
    }
    return loaded.module->open_file(path, audio_rate, error);
}

std::unique_ptr<VideoFile> open_video_data(std::vector<std::uint8_t> data, int audio_rate, std::string& error) {
    const LoadedModule& loaded = video_module();
    if (loaded.module == nullptr) {
        error = loaded.error;
        return nullptr;
    }
    return loaded.module->open_data(std::move(data), audio_rate, error);
}

}  // namespace nv::host
