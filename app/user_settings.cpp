/*
 * Finds and reads the user's nerivo settings file, a list of name = value lines in which
 * project_compiler is the only known name. Each line it cannot use becomes a warning for the
 * caller to print, and reading goes on.
 */
#include "app/user_settings.h"

#include <cstdlib>
#include <fstream>

namespace nv::app {

namespace {

// Strips spaces, tabs and carriage returns at both ends, so files with Windows line ends parse
// too. A line of only those characters gives an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// yes/no, true/false, on/off, 1/0; false when the word is none of them.
bool parse_switch(const std::string& word, bool& value) {
    // Words match exactly and are case sensitive, so "Yes" is refused. A refused word leaves value
    // as it was.
    for (const char* yes : {"yes", "true", "on", "1"}) {
        if (word == yes) {
            value = true;
            return true;
        }
    }
    for (const char* no : {"no", "false", "off", "0"}) {
        if (word == no) {
            value = false;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string user_settings_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, and the path falls back to $HOME/.config.
    if (config != nullptr && config[0] == '/') return std::string(config) + "/nerivo/nerivo.conf";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/nerivo/nerivo.conf";
}

UserSettings read_user_settings(const std::string& path, std::vector<std::string>& warnings) {
    UserSettings settings;
    std::ifstream in(path);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string place = path + ":" + std::to_string(number) + ": ";
        // Everything from the first '#' is dropped, so a value cannot contain one. Line numbers
        // still count blank and comment lines.
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        // Only the first '=' splits the line, so "a = b = c" has the value "b = c". A repeated
        // name is read again, and its last valid value wins.
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            warnings.push_back(place + "expected `name = value`");
            continue;
        }
        const std::string name = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        if (name == "project_compiler") {
            if (!parse_switch(value, settings.project_compiler)) {
                warnings.push_back(place + "project_compiler takes yes or no, not \"" + value + "\"");
            }
        } else {
            warnings.push_back(place + "unknown setting \"" + name + "\"");
        }
    }
    return settings;
}

}  // namespace nv::app
