// The hot restart of `nerivo --watch`: while a game of sources runs, a change to a source file
// recompiles the game and starts it again at the label it was at, in the same window.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <thread>

namespace nv {

struct Engine;

// The project's sources as they are on disk: script sources (.nvs), included files (.nvi) and
// project.cfg, below the folder (hidden folders, nvbin and save left out).
class SourceSnapshot {
public:
    SourceSnapshot() = default;
    explicit SourceSnapshot(const std::string& folder);
    // The first source that differs between the two (written, added or removed), or "".
    std::string first_difference(const SourceSnapshot& other) const;

private:
    struct Stamp {
        std::int64_t modified_ns = 0;
        std::uintmax_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    std::map<std::string, Stamp> files_;
};

// Watches the sources on a thread of its own while an engine runs, and ends the engine's run
// (its quit request) when one changes.
class SourceWatch {
public:
    SourceWatch(Engine& e, const std::string& folder, const SourceSnapshot& since);
    ~SourceWatch();
    SourceWatch(const SourceWatch&) = delete;
    SourceWatch& operator=(const SourceWatch&) = delete;

    // The changed source that ended the run, or "" when the run ended for another reason.
    std::string changed_file() const;

private:
    std::atomic<bool> stop_{false};
    std::string changed_;  // written by the thread before it sets `fired_`
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

// How often the sources are looked at.
constexpr int source_poll_ms = 200;

// The label the SYSTEM thread is at: the last label of its current script at or before the
// command it runs. "" when there is none.
std::string current_system_label(Engine& e);

// Positions the SYSTEM thread at `label` instead of SYSTEM_START, before the first frame. False
// (nothing changed) when the program has no such label.
bool start_system_thread_at(Engine& e, std::string_view label);

}  // namespace nv
