/*
 * Writes the diagnostic trace. trace_log_path chooses the file from XDG_CACHE_HOME, HOME or /tmp,
 * open_trace creates its folders and the file, and trace_line appends time-stamped lines converted
 * to UTF-8. The destructor closes whatever file is open.
 */
#include "devtools/diagnostic_trace.h"

#include <sys/stat.h>

#include <cstdlib>

#include "engine/engine.h"
#include "host/encoding.h"
#include "host/host.h"

namespace nv {

DiagnosticTrace::~DiagnosticTrace() {
    if (file != nullptr) std::fclose(file);
}

std::string trace_log_path() {
    std::string cache;
    // XDG_CACHE_HOME counts only when it is an absolute path; an empty or relative value falls
    // through to HOME.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        cache = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        cache = std::string(home) + "/.cache";
    } else {
        cache = "/tmp";
    }
    return cache + "/nerivo/trace.log";
}

bool open_trace(DiagnosticTrace& trace, const std::string& path) {
    // Make the folders on the way (the cache folder itself may not exist yet).
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    // The old file is closed only once the new one is open, so a failed open leaves the running
    // trace as it was.
    if (trace.file != nullptr) std::fclose(trace.file);
    trace.file = file;
    trace.path = path;
    return true;
}

void trace_line(Engine& e, std::string_view sjis_text) {
    DiagnosticTrace& trace = e.trace;
    if (trace.file == nullptr) return;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%10u] ", static_cast<unsigned>(e.host.now_ms()));
    const std::string line = stamp + host::sjis_to_utf8(sjis_text) + "\n";
    std::fwrite(line.data(), 1, line.size(), trace.file);
    std::fflush(trace.file);  // a crash must not lose what led to it
}

}  // namespace nv
