/*
 * Supports restarting a run when its sources change. SourceSnapshot records the size and
 * modification time of each project.cfg, .nvs and .nvi file under a folder. SourceWatch's thread
 * takes a fresh snapshot every source_poll_ms and compares it with the one it was given. On the
 * first difference it stores the file name and sets quit_request. current_system_label and
 * start_system_thread_at read and set the /SYSTEM thread's position by label.
 */
#include "devtools/hot_restart.h"

#include <chrono>
#include <filesystem>

#include "engine/engine.h"
#include "script/interpreter.h"
#include "script/program.h"
#include "script/thread_context.h"
#include "script/vm_state.h"
#include "storage/names.h"

namespace nv {

namespace {

namespace fs = std::filesystem;

bool is_source(const fs::path& path) {
    const std::string name = lowered_name(path.filename().string());
    return name == "project.cfg" || name.ends_with(".nvs") || name.ends_with(".nvi");
}

}  // namespace

SourceSnapshot::SourceSnapshot(const std::string& folder) {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
    // One error_code serves the iterator and every entry query. Any failure ends the walk, keeping
    // the files recorded so far.
    for (; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        const std::string leaf = path.filename().string();
        if (it->is_directory(error)) {
            // The compiler's output, saves and hidden folders change while the game runs.
            if (it.depth() == 0 && (leaf == "nvbin" || leaf == "save")) it.disable_recursion_pending();
            if (!leaf.empty() && leaf[0] == '.') it.disable_recursion_pending();
            continue;
        }
        if (!is_source(path) || !it->is_regular_file(error)) continue;
        Stamp stamp;
        stamp.size = it->file_size(error);
        stamp.modified_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                it->last_write_time(error).time_since_epoch()).count();
        // Keys are paths relative to the folder, so snapshots of the same folder taken at
        // different times compare name by name.
        files_[fs::relative(path, folder, error).string()] = stamp;
    }
}

// Returns a name that changed, vanished or appeared; "" means both snapshots hold the same files
// with equal stamps.
std::string SourceSnapshot::first_difference(const SourceSnapshot& other) const {
    for (const auto& [name, stamp] : files_) {
        const auto it = other.files_.find(name);
        if (it == other.files_.end() || !(it->second == stamp)) return name;
    }
    for (const auto& [name, stamp] : other.files_) {
        if (files_.count(name) == 0) return name;
    }
    return "";
}

// The thread copies folder and since, but holds the engine by reference, so the engine must
// outlive the watch.
SourceWatch::SourceWatch(Engine& e, const std::string& folder, const SourceSnapshot& since)
    : thread_([this, &e, folder, since] {
          while (!stop_) {
              std::this_thread::sleep_for(std::chrono::milliseconds(source_poll_ms));
              const std::string changed = since.first_difference(SourceSnapshot(folder));
              if (changed.empty()) continue;
              changed_ = changed;
              fired_ = true;
              e.quit_request = true;  // the main loop ends the run at its next pass
              // After the first change the thread stops polling for good.
              return;
          }
      }) {}

SourceWatch::~SourceWatch() {
    // The loop notices stop_ only after its sleep and any snapshot in progress, so destruction can
    // take up to about one poll period.
    stop_ = true;
    thread_.join();
}

std::string SourceWatch::changed_file() const { return fired_ ? changed_ : std::string(); }

std::string current_system_label(Engine& e) {
    const ScriptState& s = script_state(e);
    TreeNode* node = e.trees.threads ? find_node(*e.trees.threads, "/SYSTEM", NodeKind::leaf) : nullptr;
    const ThreadContext* t = thread_context(node);
    if (t == nullptr || t->script < 0) return "";
    // The program counter is past the command that runs (or waits).
    const std::int64_t at = std::max<std::int64_t>(0, static_cast<std::int64_t>(t->program_counter) - 1);
    const Label* best = nullptr;
    for (const Label& l : s.program.labels) {
        if (static_cast<std::int32_t>(l.script) != t->script || l.command > at) continue;
        // Picks the label with the greatest command at or before that point in the thread's own
        // script; ">=" makes a later table entry win a tie.
        if (best == nullptr || l.command >= best->command) best = &l;
    }
    return best != nullptr ? best->name : "";
}

bool start_system_thread_at(Engine& e, std::string_view label) {
    ScriptState& s = script_state(e);
    const int index = find_label(s.program, label);
    TreeNode* node = e.trees.threads ? find_node(*e.trees.threads, "/SYSTEM", NodeKind::leaf) : nullptr;
    ThreadContext* t = thread_context(node);
    // Returns false before touching the thread when the label or the /SYSTEM thread is missing.
    if (index < 0 || t == nullptr) return false;
    const Label& l = s.program.labels[static_cast<std::size_t>(index)];
    if (switch_script(e, *t, static_cast<int>(l.script)) != 0) return false;
    t->program_counter = static_cast<std::int32_t>(l.command);
    // The depths are restored from the label so that block and loop ends after it match as if the
    // thread had run to it.
    t->block_depth = static_cast<std::int8_t>(l.block_depth);
    t->loop_depth = static_cast<std::int8_t>(l.loop_depth);
    return true;
}

}  // namespace nv
