#include "host/headless/input_script.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "host/virtual_keys.h"

namespace nv::host {

bool parse_input_script(const std::string& text, std::vector<ScriptedInput>& events,
                        std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int line_number = 0;
    while (std::getline(lines, line)) {
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // "#" starts a comment, on a line of its own or after an event.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string at;
        if (!(words >> at)) continue;
        const auto fail = [&](const std::string& why) {
            error = "input line " + std::to_string(line_number) + ": " + why + ": " + line;
            return false;
        };
        long long frame = -1;
        std::string verb;
        if (at != "at" || !(words >> frame) || frame < 1 || !(words >> verb)) {
            return fail("expected \"at FRAME ACTION\" with FRAME counted from 1");
        }
        ScriptedInput e;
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

}  // namespace nv::host
