// Everything the script VM keeps: the loaded program, the variables, the evaluator, the
// argument slots and the interpreter's own globals.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/object_tree.h"
#include "script/arguments.h"
#include "script/expression.h"
#include "script/program.h"
#include "script/thread_context.h"
#include "script/variables.h"

namespace nv {

struct Engine;

struct StopwatchTimer {
    bool running = true;
    std::uint32_t stopped_at = 0;
    std::uint32_t offset = 0;
};

struct ScriptState {
    Program program;
    VariableStore variables;
    Evaluator evaluator;
    Arguments args;

    ThreadContext* current = nullptr;   // the thread whose command runs
    TreeNode* current_node = nullptr;
    std::int32_t current_command = 0;   // the program counter before it was advanced
    bool current_unlinked = false;      // the running thread removed itself from the tree
    std::vector<std::unique_ptr<TreeNode>> retired;  // removed threads, freed after the pass

    std::array<StopwatchTimer, 5> timers{};  // 1..4 used
    std::uint32_t pause_start = 0;
    std::uint64_t debug_command_count = 0;
    std::uint8_t hot_corners = 0;
    // Told of every command just before it runs (the command trace of nvdump); empty otherwise.
    std::function<void(Engine&)> command_observer;
    bool debug_overlay = false;         // debug mode: the developer's overlay is shown (Ctrl+F12)
    std::uint32_t overlay_frame_ms = 0; // when the overlay's last frame was presented
    std::string thread_base_folder;     // relative thread paths start here
    std::array<std::int64_t, 8> start_time_fields{};  // local date and time at start-up
    std::array<std::uint8_t, 128> error_checks = [] {  // switch 1: a missing layer is an error
        std::array<std::uint8_t, 128> a{};
        a.fill(1);
        return a;
    }();

    // Writable system variables whose owners keep no state of their own yet.
    std::map<int, std::int64_t> stored_system_integers;
    std::map<int, std::string> stored_system_strings;

    std::string assigned_text;  // the text an assignment stores, kept to reuse its buffer
};

inline ScriptState& script_state(Engine& e) { return *e.script; }
inline const ScriptState& script_state(const Engine& e) { return *e.script; }

}  // namespace nv
