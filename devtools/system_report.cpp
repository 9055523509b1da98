/*
 * Collects facts about the machine and the engine into SystemFacts, then turns them into Shift-JIS
 * lines: "KEY = value" lines, followed by the VIDEO, SOUND[OUTPUT], SOUND[INPUT] and DISPLAYMODE
 * sections. Gathering and formatting are separate steps, so lines can be made from any
 * SystemFacts. The facts come from /proc/cpuinfo, the engine's process and graphics state, the
 * host's memory status, the effective user id, and the host's monitor, audio device and
 * display-mode queries. emit_system_report does all of this only when a trace file is open, and it
 * sends the lines to the trace one at a time.
 */
#include "devtools/system_report.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "devtools/diagnostic_trace.h"
#include "engine/engine.h"
#include "host/encoding.h"
#include "host/system_memory.h"

namespace nv {

namespace {

// Caps the display modes kept across all monitors together.
constexpr std::size_t max_modes = 10000;
constexpr const char* triangle = "\x81\xA5";  // the Shift-JIS down-pointing triangle

// Output longer than the 511 characters the buffer holds is cut off by snprintf. The format must
// match the types of the values passed.
std::string formatted(const char* format, auto... values) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, values...);
    return buf;
}

// The best of the formats the report names that the device takes. Every device plays 16-bit
// samples through the mixer; the rate is the device's own.
const char* best_format(const host::AudioDevice& d) {
    // The device rate picks the highest listed rate it reaches. For example, 48000 gives
    // "44.1kHz(16-bit)", 16000 gives "11.025kHz(16-bit)" and 8000 gives "Disable".
    if (d.rate >= 44100) return "44.1kHz(16-bit)";
    if (d.rate >= 22050) return "22.05kHz(16-bit)";
    if (d.rate >= 11025) return "11.025kHz(16-bit)";
    return "Disable";
}

void add_devices(std::vector<std::string>& lines, const std::vector<host::AudioDevice>& devices) {
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const host::AudioDevice& d = devices[i];
        // The number is the device's position in the host's list. One channel is reported as Mono
        // and any other count as Stereo.
        lines.push_back(formatted("%s Name: %s, %d, %s, %s", triangle, host::utf8_to_sjis(d.name).c_str(),
                                  static_cast<int>(i), best_format(d), d.channels == 1 ? "Mono" : "Stereo"));
    }
}

}  // namespace

std::string processor_name() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    // At most 10000 lines are read. On each line the keys are tried in order as prefixes, and the
    // first line that has one and a colon wins. From "model name\t: Foo" the result is "Foo",
    // because the spaces and tabs after the colon are dropped. A matching line with nothing after
    // its colon returns "" at once.
    for (int n = 0; n < 10000 && std::getline(in, line); ++n) {
        // x86 says "model name"; other processors name themselves under other keys.
        for (const char* key : {"model name", "Model", "Hardware", "cpu model"}) {
            if (line.rfind(key, 0) != 0) continue;
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            const std::size_t start = line.find_first_not_of(" \t", colon + 1);
            return start == std::string::npos ? "" : line.substr(start);
        }
    }
    return "";
}

int presenter_gl_major_version(Engine& e) {
    // The OpenGL major version of the GPU presenter's context; 0 while frames are drawn in
    // software.
    return e.gpu.major_version;
}

SystemFacts gather_system_facts(Engine& e) {
    SystemFacts f;
    f.os_version = e.process.os_version_code;
    f.cpu_name = processor_name();
    const ProcessorFeatures& p = e.graphics.processor;
    f.mmx = p.mmx;
    f.sse = p.sse;
    f.sse2 = p.sse2;
    f.cores = e.process.processor_count;
    f.workers = e.process.worker_count;
    f.gl_major_version = presenter_gl_major_version(e);
    const host::MemoryStatus memory = host::memory_status();
    // Integer division rounds down to whole MiB, so 1610612735 bytes gives 1535.
    f.memory_total_mb = memory.total_bytes / (1024 * 1024);
    f.memory_available_mb = memory.available_bytes / (1024 * 1024);
    f.screen = e.host.desktop();
    // An effective user id of 0 (root) counts as administrator.
    f.administrator = ::geteuid() == 0;
    f.monitors = e.host.monitors();
    f.outputs = e.host.audio_devices(false);
    f.inputs = e.host.audio_devices(true);
    // The modes of all monitors go into one list, in monitor order. The outer test stops at later
    // monitors once the cap is reached, and the inner test drops the rest of the monitor that
    // reached it.
    for (std::size_t m = 0; m < f.monitors.size() && f.modes.size() < max_modes; ++m) {
        for (const host::DisplayMode& mode : e.host.display_modes(static_cast<int>(m))) {
            if (f.modes.size() < max_modes) f.modes.push_back(mode);
        }
    }
    return f;
}

std::vector<std::string> system_report_lines(const SystemFacts& f) {
    std::vector<std::string> lines;
    lines.push_back(formatted("OS_VER = %d", f.os_version));
    lines.push_back(formatted("CPU_NAME = %s", f.cpu_name.c_str()));
    lines.push_back(formatted("CPU_MMX = %d", f.mmx ? 1 : 0));
    lines.push_back(formatted("CPU_SSE = %d", f.sse ? 1 : 0));
    lines.push_back(formatted("CPU_SSE2 = %d", f.sse2 ? 1 : 0));
    lines.push_back(formatted("CPU_CORENUM = %d", f.cores));
    lines.push_back(formatted("CPU_COREUSE = %d", f.workers));
    lines.push_back(formatted("DirectX_VER = %d", f.gl_major_version));
    lines.push_back(formatted("MEM_TOTAL = %u MB", static_cast<unsigned>(f.memory_total_mb)));
    lines.push_back(formatted("MEM_AVAIL = %u MB", static_cast<unsigned>(f.memory_available_mb)));
    // A refresh rate below 60 is reported as -1. For example, 50 gives -1 and 75 stays 75.
    lines.push_back(formatted("SCREEN = %d x %d x %d bit (%dHz)", f.screen.width, f.screen.height, f.screen.bit_depth,
                              f.screen.refresh < 60 ? -1 : f.screen.refresh));
    lines.push_back(formatted("ADMIN = %d", f.administrator ? 1 : 0));
    lines.push_back("VIDEO");
    for (std::size_t i = 0; i < f.monitors.size(); ++i) {
        // Every monitor listed is part of the desktop; the first is the primary one.
        lines.push_back(formatted("%s Name: %s [%s] %s%s", triangle, ("DISPLAY" + std::to_string(i + 1)).c_str(),
                                  host::utf8_to_sjis(f.monitors[i].name).c_str(), "D", i == 0 ? "P" : ""));
    }
    lines.push_back("SOUND[OUTPUT]");
    add_devices(lines, f.outputs);
    lines.push_back("SOUND[INPUT]");
    add_devices(lines, f.inputs);
    lines.push_back("DISPLAYMODE");
    // Only listed modes take a number, so numbering stays consecutive past the skipped modes of 8
    // bits or less. For example, modes of 8, 32 and 32 bits are listed as [  0] and [  1].
    int index = 0;
    for (const host::DisplayMode& m : f.modes) {
        if (m.bit_depth <= 8) continue;
        lines.push_back(formatted("[%3d]%4dx%4d %2d bit (%d Hz)", index++, m.width, m.height, m.bit_depth, m.refresh));
    }
    return lines;
}

void emit_system_report(Engine& e) {
    if (e.trace.file == nullptr) return;  // nobody reads it: the probes are not worth their time
    for (const std::string& line : system_report_lines(gather_system_facts(e))) trace_line(e, line);
}

}  // namespace nv
