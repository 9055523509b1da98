#include "host/headless/input_script.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "host/virtual_keys.h"

namespace nv::host {

namespace {

// The line without its comment: "#" starts one unless it is inside a quoted path.
std::string without_comment(const std::string& line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '\\' && i + 1 < line.size()) {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '#' && !quoted) {
            return line.substr(0, i);
        }
    }
    return line;
}

// Reads a quoted text with \" and \\ escapes from the stream; false when there is none or it
// is not closed.
bool read_quoted(std::istringstream& words, std::string& out) {
    words >> std::ws;
    if (words.peek() != '"') return false;
    words.get();
    out.clear();
    for (int c = words.get(); c != EOF; c = words.get()) {
        if (c == '"') return true;
        if (c == '\\') {
            const int next = words.get();
            if (next == EOF) return false;
            out.push_back(static_cast<char>(next));
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return false;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

std::string key_name(int code) {
    const std::string_view name = virtual_key_name(code);
    if (!name.empty()) return std::string(name);
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", code & 0xFF);
    return hex;
}

bool parse_size(const std::string& text, int& width, int& height) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return false;
    try {
        std::size_t used_w = 0, used_h = 0;
        const int w = std::stoi(text.substr(0, x), &used_w);
        const int h = std::stoi(text.substr(x + 1), &used_h);
        if (used_w != x || used_h != text.size() - x - 1 || w <= 0 || h <= 0 || w > 65535 || h > 65535) return false;
        width = w;
        height = h;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool parse_input_script(const std::string& text, std::vector<ScriptedInput>& events,
                        std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int line_number = 0;
    while (std::getline(lines, line)) {
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = without_comment(line);
        std::istringstream words(line);
        std::string at;
        if (!(words >> at)) continue;
        const auto fail = [&](const std::string& why) {
            error = "input line " + std::to_string(line_number) + ": " + why + ": " + line;
            return false;
        };
        ScriptedInput e;
        if (at == "desktop") {
            std::string size;
            if (!(words >> size) || !parse_size(size, e.x, e.y)) return fail("expected a size such as 1280x720");
            e.kind = ScriptedInput::Kind::desktop;
            events.push_back(e);
            std::string extra;
            if (words >> extra) return fail("unexpected \"" + extra + "\"");
            continue;
        }
        long long frame = -1;
        std::string verb;
        if (at != "at" || !(words >> frame) || frame < 1 || !(words >> verb)) {
            return fail("expected \"at FRAME ACTION\" with FRAME counted from 1");
        }
        e.frame = static_cast<std::uint64_t>(frame);
        if (verb == "move" || verb == "click") {
            if (!(words >> e.x >> e.y)) return fail("expected X and Y");
            e.kind = ScriptedInput::Kind::move;
            events.push_back(e);
            if (verb == "click") {
                e.kind = ScriptedInput::Kind::down;
                e.code = vk::left_button;
                events.push_back(e);
                e.kind = ScriptedInput::Kind::up;
                ++e.frame;
                events.push_back(e);
            }
        } else if (verb == "down" || verb == "up" || verb == "key") {
            std::string name;
            if (!(words >> name)) return fail("expected a key or button name");
            const auto code = virtual_key_from_name(name);
            if (!code) return fail("unknown key or button \"" + name + "\"");
            e.code = *code;
            e.kind = verb == "up" ? ScriptedInput::Kind::up : ScriptedInput::Kind::down;
            events.push_back(e);
            if (verb == "key") {
                e.kind = ScriptedInput::Kind::up;
                ++e.frame;
                events.push_back(e);
            }
        } else if (verb == "answer") {
            if (!(words >> e.code) || e.code < 0) return fail("expected a button number from 0");
            e.kind = ScriptedInput::Kind::answer;
            events.push_back(e);
        } else if (verb == "focus") {
            std::string which;
            if (!(words >> which) || (which != "out" && which != "in")) return fail("expected \"out\" or \"in\"");
            e.kind = which == "out" ? ScriptedInput::Kind::focus_out : ScriptedInput::Kind::focus_in;
            events.push_back(e);
        } else if (verb == "joystick") {
            long long x = -1, y = -1;
            if (!(words >> e.code >> x >> y) || e.code < 0 || e.code > 15 || x < 0 || x > 0xFFFF ||
                y < 0 || y > 0xFFFF) {
                return fail("expected a joystick 0..15 and X, Y from 0 to 65535");
            }
            e.x = static_cast<int>(x);
            e.y = static_cast<int>(y);
            std::string mask;
            if (words >> mask) {
                try {
                    std::size_t used = 0;
                    const unsigned long long value = std::stoull(mask, &used, 0);
                    if (used != mask.size() || value > 0xFFFFFFFFull) throw std::out_of_range(mask);
                    e.buttons = static_cast<std::uint32_t>(value);
                } catch (const std::exception&) {
                    return fail("expected a button mask such as 5 or 0x5");
                }
            }
            e.kind = ScriptedInput::Kind::joystick;
            events.push_back(e);
        } else if (verb == "wheel") {
            if (!(words >> e.code) || e.code == 0) return fail("expected the wheel steps, a whole number other than 0");
            e.kind = ScriptedInput::Kind::wheel;
            events.push_back(e);
        } else if (verb == "resize") {
            if (!(words >> e.x >> e.y) || e.x <= 0 || e.y <= 0 || e.x > 65535 || e.y > 65535) {
                return fail("expected the new client width and height");
            }
            e.kind = ScriptedInput::Kind::resize;
            events.push_back(e);
        } else if (verb == "maximize" || verb == "minimize" || verb == "restore") {
            e.kind = verb == "maximize"   ? ScriptedInput::Kind::maximize
                     : verb == "minimize" ? ScriptedInput::Kind::minimize
                                          : ScriptedInput::Kind::restore;
            events.push_back(e);
        } else if (verb == "close") {
            if (!(words >> e.code) || e.code < 0 || e.code > 3) return fail("expected a window number 0..3");
            e.kind = e.code == 0 ? ScriptedInput::Kind::quit : ScriptedInput::Kind::close;
            events.push_back(e);
        } else if (verb == "drop") {
            if (!read_quoted(words, e.path) || e.path.empty()) return fail("expected a path in double quotes");
            e.kind = ScriptedInput::Kind::drop;
            events.push_back(e);
        } else if (verb == "quit") {
            e.kind = ScriptedInput::Kind::quit;
            events.push_back(e);
        } else {
            return fail("unknown action \"" + verb + "\"");
        }
        std::string extra;
        if (words >> extra) return fail("unexpected \"" + extra + "\"");
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptedInput& a, const ScriptedInput& b) { return a.frame < b.frame; });
    return true;
}

std::string format_input_line(const ScriptedInput& input) {
    using Kind = ScriptedInput::Kind;
    if (input.kind == Kind::desktop) return "desktop " + std::to_string(input.x) + "x" + std::to_string(input.y);
    std::string line = "at " + std::to_string(input.frame) + " ";
    switch (input.kind) {
    case Kind::move: return line + "move " + std::to_string(input.x) + " " + std::to_string(input.y);
    case Kind::down: return line + "down " + key_name(input.code);
    case Kind::up: return line + "up " + key_name(input.code);
    case Kind::answer: return line + "answer " + std::to_string(input.code);
    case Kind::quit: return line + "quit";
    case Kind::focus_out: return line + "focus out";
    case Kind::focus_in: return line + "focus in";
    case Kind::joystick: {
        char mask[16];
        std::snprintf(mask, sizeof mask, "0x%X", input.buttons);
        return line + "joystick " + std::to_string(input.code) + " " + std::to_string(input.x) + " " +
               std::to_string(input.y) + " " + mask;
    }
    case Kind::wheel: return line + "wheel " + std::to_string(input.code);
    case Kind::resize: return line + "resize " + std::to_string(input.x) + " " + std::to_string(input.y);
    case Kind::maximize: return line + "maximize";
    case Kind::minimize: return line + "minimize";
    case Kind::restore: return line + "restore";
    case Kind::close: return line + "close " + std::to_string(input.code);
    case Kind::drop: return line + "drop " + quoted(input.path);
    case Kind::desktop: break;
    }
    return line;
}

}  // namespace nv::host
