// Defaults of the optional host services.
#include "host/host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/encoding.h"
#include "host/terminal_text.h"

namespace nv::host {

// Messages quote names from game data, which may hold control characters.
void Host::tell_terminal(std::string_view line) {
    const std::string shown = escape_control_characters(line, true);
    std::fprintf(stderr, "nerivo: %s\n", shown.c_str());
}

void Host::sound_thread_wait(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace {

// The locale the user reads messages in, as the C library would choose it.
bool prefers_japanese() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::string(value).rfind("ja", 0) == 0;
    }
    return false;
}

}  // namespace

void Host::print_error(std::string_view text, std::string_view english) {
    std::string line = sjis_to_utf8(text);
    if (!english.empty() && !prefers_japanese()) line += "\n  (" + std::string(english) + ")";
    tell_terminal(line);
}

}  // namespace nv::host
