// The system information report: the machine the engine runs on, as lines for the diagnostic
// trace, written when the engine starts with GPU drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace nv {

struct Engine;

struct SystemFacts {
    int os_version = 0;
    std::string cpu_name;
    bool mmx = false, sse = false, sse2 = false;
    int cores = 1;
    int workers = 1;
    int gl_major_version = 0;  // reported where the format says DirectX
    std::uint64_t memory_total_mb = 0;
    std::uint64_t memory_available_mb = 0;
    host::DesktopInfo screen;
    bool administrator = false;
    std::vector<host::Monitor> monitors;
    std::vector<host::AudioDevice> outputs;
    std::vector<host::AudioDevice> inputs;
    std::vector<host::DisplayMode> modes;
};

// The processor's brand text from /proc/cpuinfo ("" when it does not say).
std::string processor_name();

// The OpenGL major version the frame presenter draws with; 0 while drawing is done in software.
int presenter_gl_major_version(Engine& e);

SystemFacts gather_system_facts(Engine& e);

// The report's lines in their order (Shift-JIS).
std::vector<std::string> system_report_lines(const SystemFacts& facts);

// Gathers the facts and writes the lines to the diagnostic trace.
void emit_system_report(Engine& e);

}  // namespace nv
