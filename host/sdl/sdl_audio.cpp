// The SDL host's sound device: SDL pulls interleaved 16-bit stereo from the mixer, which
// resamples every buffer from its own frequency to the device's rate.
#include <SDL.h>

#include <cstdio>

#include "host/mixer/mixer.h"
#include "host/sdl/sdl_host.h"

namespace nv::host {

bool SdlHost::open_sound_device() {
    if (audio_device_ != 0) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "nerivo: no sound: %s\n", SDL_GetError());
        return false;
    }
    // The mixer is made for the rate the device settles on, so it is created after opening;
    // the callback only starts when the device is unpaused.
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = [](void* host, Uint8* stream, int bytes) {
        static_cast<SdlHost*>(host)->mixer_->mix(reinterpret_cast<std::int16_t*>(stream),
                                                  static_cast<std::size_t>(bytes) / 4);
    };
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    audio_device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (audio_device_ == 0) {
        std::fprintf(stderr, "nerivo: no sound device: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    mixer_ = std::make_unique<Mixer>(obtained.freq);
    trace("sdl: sound device at " + std::to_string(obtained.freq) + " Hz");
    SDL_PauseAudioDevice(audio_device_, 0);
    return true;
}

void SdlHost::close_sound_device() {
    if (audio_device_ == 0) return;
    SDL_CloseAudioDevice(audio_device_);  // waits for a callback that is running
    audio_device_ = 0;
    mixer_.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::vector<AudioDevice> SdlHost::audio_devices(bool capture) {
    std::vector<AudioDevice> out;
    const int count = SDL_GetNumAudioDevices(capture ? 1 : 0);
    for (int i = 0; i < count; ++i) {
        AudioDevice device;
        const char* name = SDL_GetAudioDeviceName(i, capture ? 1 : 0);
        device.name = name != nullptr ? name : "";
        SDL_AudioSpec format{};
        if (SDL_GetAudioDeviceSpec(i, capture ? 1 : 0, &format) == 0) {
            device.channels = format.channels;
            device.rate = format.freq;
        }
        out.push_back(std::move(device));
    }
    return out;
}

}  // namespace nv::host
