// A script thread's execution state: program counter, current script, the block, loop and call
// stacks, call parameters, waits and run flags. Hung on its node of the script-thread tree.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/object_tree.h"

namespace nv {

constexpr int max_nesting = 64;  // levels of each stack; depth 64 is an error
constexpr int call_parameter_count = 10;

struct BlockLevel {
    std::int32_t head = 0;
    std::int32_t end_target = 0;
    std::uint8_t saved_loop_depth = 0;
};

struct LoopLevel {
    std::int32_t head = 0;
    std::int32_t end_target = 0;
    std::uint8_t saved_block_depth = 0;
    std::int64_t counter = 0;
    std::int64_t limit = 0;
};

struct CallLevel {
    std::int32_t return_command = 0;
    std::uint16_t return_script = 0;
    std::int32_t source_line = 0;
    std::uint8_t saved_block_depth = 0;
    std::uint8_t saved_loop_depth = 0;
};

struct ParameterValue {
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
    bool present = false;
};

using ParameterSet = std::array<ParameterValue, call_parameter_count>;

struct ThreadContext final : NodeRecord {
    std::uint64_t last_frame = 0;
    bool system_thread = false;
    std::uint8_t message_wait = 0;
    std::int8_t block_depth = 0;
    std::array<BlockLevel, max_nesting> blocks{};
    std::int8_t call_depth = 0;
    std::array<CallLevel, max_nesting> calls{};
    std::int8_t loop_depth = 0;
    std::array<LoopLevel, max_nesting> loops{};
    std::array<ParameterSet, max_nesting> call_parameters{};  // per call level
    std::array<ParameterSet, max_nesting> results{};          // returned into each level
    ParameterSet start_parameters{};
    std::array<std::int32_t, 2> message_position{};
    std::array<std::uint8_t, 2> run_flags{1, 1};
    std::int32_t wait_frames = 0;
    std::uint32_t wait_until = 0;
    std::int32_t program_counter = 0;
    std::int32_t script = -1;  // current script number; -1 before the thread is positioned
};

inline ThreadContext* thread_context(TreeNode* node) {
    return node != nullptr ? static_cast<ThreadContext*>(node->record.get()) : nullptr;
}

}  // namespace nv
