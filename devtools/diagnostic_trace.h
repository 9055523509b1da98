// The diagnostic trace: the engine's progress texts and the system information report. It goes
// to a log file in the user's cache folder when the player asks for it (--trace), and nowhere
// otherwise; nothing the engine does depends on it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace nv {

struct Engine;

struct DiagnosticTrace {
    std::FILE* file = nullptr;
    std::string path;

    DiagnosticTrace() = default;
    DiagnosticTrace(const DiagnosticTrace&) = delete;
    DiagnosticTrace& operator=(const DiagnosticTrace&) = delete;
    ~DiagnosticTrace();
};

// $XDG_CACHE_HOME/nerivo/trace.log, or ~/.cache/nerivo/trace.log.
std::string trace_log_path();

// Starts the trace in `path` (made anew, its folder created). False when it cannot be written.
bool open_trace(DiagnosticTrace& trace, const std::string& path);

// One line of the trace (Shift-JIS, as the engine's texts are); nothing when the trace is off.
void trace_line(Engine& e, std::string_view sjis_text);

}  // namespace nv
