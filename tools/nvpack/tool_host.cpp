#include "tool_host.h"

#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "host/encoding.h"
#include "host/terminal_text.h"

namespace nv::nvpack {

namespace {

void print_line(const char* prefix, std::string_view sjis) {
    // The engine's messages quote entry names, which a crafted archive fills as it likes.
    std::string text = host::escape_control_characters(host::sjis_to_utf8(sjis), true);
    // Continuation lines are indented under the message; empty ones stay empty.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] != '\n') text.insert(at + 1, "    ");
    }
    std::fprintf(stderr, "nvpack: %s%s\n", prefix, text.c_str());
}

}  // namespace

host::MessageBoxAnswer ToolHost::message_box(std::string_view, std::string_view text,
                                             host::MessageBoxButtons) {
    print_line("", text);
    return 0;
}

host::ErrorDialogResult ToolHost::error_dialog(std::string_view, std::string_view text, host::EditButton) {
    // The engine's own reports carry their number, as the game's error dialog would not.
    const std::string prefix =
        has_current_engine() ? "error " + std::to_string(current_engine().errors.last_number) + ": " : "error: ";
    print_line(prefix.c_str(), text);
    return host::ErrorDialogResult::closed;
}

void ToolHost::trace(std::string_view line) { print_line("note: ", line); }

}  // namespace nv::nvpack
