// Input codes sampled once per frame: a signed hold counter per code (frames held while
// positive, frames released while negative; 1 means pressed in this frame).
#pragma once

#include <array>
#include <cstdint>

namespace nv {

constexpr int input_code_count = 1024;
constexpr int no_input_code = 1023;  // an empty advance or skip slot

struct InputState {
    std::array<std::int32_t, input_code_count> hold{};
    std::array<std::int32_t, input_code_count> press_count{};
};

inline bool pressed_this_frame(const InputState& in, int code) {
    return code >= 0 && code < input_code_count && in.hold[static_cast<std::size_t>(code)] == 1;
}

inline bool held(const InputState& in, int code) {
    return code >= 0 && code < input_code_count && in.hold[static_cast<std::size_t>(code)] > 0;
}

}  // namespace nv
