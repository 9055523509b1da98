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

namespace nv::host {

// One monitor of the desktop's size: hosts that know no better.
std::vector<Monitor> Host::monitors() {
    const DesktopInfo d = desktop();
    Monitor m;
    m.width = m.work_width = d.width;
    m.height = m.work_height = d.height;
    m.bit_depth = d.bit_depth;
    m.refresh = d.refresh;
    return {m};
}

std::vector<DisplayMode> Host::display_modes(int) {
    const DesktopInfo d = desktop();
    return {DisplayMode{d.width, d.height, d.bit_depth, d.refresh}};
}

bool DragArea::contains(int x, int y) const {
    if (client_width <= 0 || client_height <= 0) return false;
    // The same mapping the input snapshot uses for the pointer: offsets off, then scaled.
    const long long gx = static_cast<long long>(x - offset_x) * game_width / client_width;
    const long long gy = static_cast<long long>(y - offset_y) * game_height / client_height;
    if (x < offset_x || y < offset_y) return false;
    const long long mx = gx - left;
    const long long my = gy - top;
    if (mx < 0 || my < 0 || mx >= width || my >= height) return false;
    const auto i = static_cast<std::size_t>(my * width + mx);
    return i < mask.size() && mask[i] != 0;
}

}  // namespace nv::host
