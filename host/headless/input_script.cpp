/*
 * Reads the text of an input script into an InputScript: timed events from "at" and "desktop"
 * lines, sorted by frame, and state-keyed lines from "on" and "after" lines, each holding its
 * condition and actions. Each line loses its comment, is split into words and is sent on by its
 * first word; parse_action turns the action's verb into one or more ScriptedInput values, "click"
 * and "key" adding a release one frame later. The first bad line stops parsing with an error that
 * names its line number and text. The second overload accepts timed lines only.
 */
#include "host/headless/input_script.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "host/virtual_keys.h"

namespace nv::host {

namespace {

// Still frames an idle or choice line waits for when it names none: half a second at the
// usual 60 frames a second, longer than the pause between two characters of a message.
constexpr std::uint64_t default_still_frames = 30;

// The line without its comment: "#" starts one unless it is inside a quoted path.
std::string without_comment(const std::string& line) {
    // Inside quotes a backslash skips the next character, so an escaped quote neither closes the
    // path nor hides a "#". For `drop "a#b.png" # note` the cut falls before "# note", keeping
    // a#b.png whole.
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
    // Leading blanks are skipped; a word that does not begin with a quote is left unread.
    words >> std::ws;
    if (words.peek() != '"') return false;
    words.get();
    out.clear();
    for (int c = words.get(); c != EOF; c = words.get()) {
        if (c == '"') return true;
        // A backslash keeps whatever follows as it is, not only a quote or backslash: \n gives the
        // letter n.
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

bool parse_size(const std::string& text, int& width, int& height) {
    // The first "x" splits the two numbers, and stoi must use each part to its end. "1280x720"
    // gives used_w 4, equal to x, and succeeds, while "12a0x720" stops early and fails. Each side
    // must lie in 1..65535; stoi throws on no digits or on overflow, which also gives false.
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

// A whole number from 0 written with digits only; false for anything else or one too large.
bool read_count(const std::string& word, std::uint64_t& value) {
    // Twelve digits at most keep stoull far below its limit; signs are refused, so "+5" and "-1"
    // fail.
    if (word.empty() || word.size() > 12 || !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    value = std::stoull(word);
    return true;
}

// A key or button by its name, or by its code written as 0x01..0xFF (keys without a name).
std::optional<int> key_code(const std::string& name) {
    // Names are tried first; the hex form takes one or two digits after 0x, so "0x1B" gives 27,
    // while 0x00 is refused.
    if (const auto code = virtual_key_from_name(name)) return code;
    if (name.size() < 3 || name.size() > 4 || name[0] != '0' || (name[1] != 'x' && name[1] != 'X')) return std::nullopt;
    int code = 0;
    for (std::size_t i = 2; i < name.size(); ++i) {
        const char c = name[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return std::nullopt;
        code = code * 16 + digit;
    }
    if (code == 0) return std::nullopt;
    return code;
}

// Reads the action that starts with `verb` into events at 0 frames (and 1 for the release of
// "click" and "key") after `frame`. Returns the reason when the words are not an action.
std::string parse_action(const std::string& verb, std::istringstream& words, std::uint64_t frame,
                         std::vector<ScriptedInput>& events) {
    // Events are appended to `events`, never replacing what it holds.
    ScriptedInput e;
    e.frame = frame;
    if (verb == "move" || verb == "click") {
        if (!(words >> e.x >> e.y)) return "expected X and Y";
        e.kind = ScriptedInput::Kind::move;
        events.push_back(e);
        // "at 10 click 5 6" gives a move and a left press at frame 10 and the release at 11.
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
        if (!(words >> name)) return "expected a key or button name";
        const auto code = key_code(name);
        if (!code) return "unknown key or button \"" + name + "\"";
        e.code = *code;
        // "down" and "key" both press; only "up" releases.
        e.kind = verb == "up" ? ScriptedInput::Kind::up : ScriptedInput::Kind::down;
        events.push_back(e);
        if (verb == "key") {
            e.kind = ScriptedInput::Kind::up;
            ++e.frame;
            events.push_back(e);
        }
    } else if (verb == "answer") {
        if (!(words >> e.code) || e.code < 0) return "expected a button number from 0";
        e.kind = ScriptedInput::Kind::answer;
        events.push_back(e);
    } else if (verb == "focus") {
        std::string which;
        if (!(words >> which) || (which != "out" && which != "in")) return "expected \"out\" or \"in\"";
        e.kind = which == "out" ? ScriptedInput::Kind::focus_out : ScriptedInput::Kind::focus_in;
        events.push_back(e);
    } else if (verb == "joystick") {
        // Read as long long so that negative or too large values are caught before narrowing to
        // int.
        long long x = -1, y = -1;
        if (!(words >> e.code >> x >> y) || e.code < 0 || e.code > 15 || x < 0 || x > 0xFFFF || y < 0 ||
            y > 0xFFFF) {
            return "expected a joystick 0..15 and X, Y from 0 to 65535";
        }
        e.x = static_cast<int>(x);
        e.y = static_cast<int>(y);
        std::string mask;
        // The mask is optional and defaults to the value's initial buttons; stoull with base 0
        // takes 5, 0x5 or 05. The whole word must be used and fit in 32 bits.
        if (words >> mask) {
            try {
                std::size_t used = 0;
                const unsigned long long value = std::stoull(mask, &used, 0);
                if (used != mask.size() || value > 0xFFFFFFFFull) throw std::out_of_range(mask);
                e.buttons = static_cast<std::uint32_t>(value);
            } catch (const std::exception&) {
                return "expected a button mask such as 5 or 0x5";
            }
        }
        e.kind = ScriptedInput::Kind::joystick;
        events.push_back(e);
    } else if (verb == "wheel") {
        // Negative steps are allowed; only 0 is refused.
        if (!(words >> e.code) || e.code == 0) return "expected the wheel steps, a whole number other than 0";
        e.kind = ScriptedInput::Kind::wheel;
        events.push_back(e);
    } else if (verb == "resize") {
        if (!(words >> e.x >> e.y) || e.x <= 0 || e.y <= 0 || e.x > 65535 || e.y > 65535) {
            return "expected the new client width and height";
        }
        e.kind = ScriptedInput::Kind::resize;
        events.push_back(e);
    } else if (verb == "maximize" || verb == "minimize" || verb == "restore") {
        e.kind = verb == "maximize"   ? ScriptedInput::Kind::maximize
                 : verb == "minimize" ? ScriptedInput::Kind::minimize
                                      : ScriptedInput::Kind::restore;
        events.push_back(e);
    } else if (verb == "close") {
        if (!(words >> e.code) || e.code < 0 || e.code > 3) return "expected a window number 0..3";
        // Closing window 0 ends the game as a quit; windows 1..3 close with their number in code.
        e.kind = e.code == 0 ? ScriptedInput::Kind::quit : ScriptedInput::Kind::close;
        events.push_back(e);
    } else if (verb == "drop") {
        // A dropped path must not be empty, while a typed text may be.
        if (!read_quoted(words, e.path) || e.path.empty()) return "expected a path in double quotes";
        e.kind = ScriptedInput::Kind::drop;
        events.push_back(e);
    } else if (verb == "type") {
        if (!read_quoted(words, e.path)) return "expected the text in double quotes";
        e.kind = ScriptedInput::Kind::type;
        events.push_back(e);
    } else if (verb == "quit") {
        e.kind = ScriptedInput::Kind::quit;
        events.push_back(e);
    } else {
        return "unknown action \"" + verb + "\"";
    }
    return {};
}

// The condition words of an "on" line, up to its action's verb, which is left in `verb`.
std::string parse_condition(std::istringstream& words, InputCondition& when, std::string& verb) {
    std::string name;
    // When no word is left, name stays empty and falls to the error below.
    words >> name;
    using Kind = InputCondition::Kind;
    if (name == "click_wait") when.kind = Kind::click_wait;
    else if (name == "message_end") when.kind = Kind::message_end;
    else if (name == "idle") when.kind = Kind::idle;
    else if (name == "choice") when.kind = Kind::choice;
    else return "expected click_wait, message_end, idle or choice after \"on\"";
    // idle and choice wait 30 still frames unless a count is given; click_wait and message_end
    // start at 0.
    const bool still = when.kind == Kind::idle || when.kind == Kind::choice;
    when.count = still ? default_still_frames : 0;
    if (!(words >> verb)) return "expected an action";
    // A word of digits right after the name is the count: "on click_wait 3 key space" sets count 3
    // and leaves "key" as the verb. The count must come before any +FRAMES.
    if (std::uint64_t count = 0; read_count(verb, count)) {
        if (count == 0) return still ? "expected still frames from 1" : "expected a click wait counted from 1";
        when.count = count;
        if (!(words >> verb)) return "expected an action";
    }
    // verb holds at least one character here, since >> never yields an empty word. "on choice +5
    // click 10 20" sets delay 5.
    if (verb[0] == '+') {
        std::uint64_t delay = 0;
        if (!read_count(verb.substr(1), delay) || delay == 0) return "expected +FRAMES with FRAMES from 1";
        when.delay = delay;
        if (!(words >> verb)) return "expected an action";
    }
    return {};
}

}  // namespace

bool parse_input_script(const std::string& text, InputScript& script, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int line_number = 0;
    // Lines are counted before comments are cut, so blank and comment-only lines still move the
    // number given in errors.
    while (std::getline(lines, line)) {
        ++line_number;
        // Drops the carriage return of files with CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = without_comment(line);
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;
        const auto fail = [&](const std::string& why) {
            error = "input line " + std::to_string(line_number) + ": " + why + ": " + line;
            return false;
        };
        std::string verb, why;
        if (first == "desktop") {
            ScriptedInput e;
            std::string size;
            if (!(words >> size) || !parse_size(size, e.x, e.y)) return fail("expected a size such as 1280x720");
            e.kind = ScriptedInput::Kind::desktop;
            script.timed.push_back(e);
        } else if (first == "at") {
            // Read as signed so that 0 and negative frames are refused instead of wrapping around.
            long long frame = -1;
            if (!(words >> frame) || frame < 1 || !(words >> verb)) {
                return fail("expected \"at FRAME ACTION\" with FRAME counted from 1 (lines keyed to the game's "
                            "state begin with \"on\")");
            }
            // why stays empty on success; otherwise it carries the reason given to fail below.
            why = parse_action(verb, words, static_cast<std::uint64_t>(frame), script.timed);
        } else if (first == "on" || first == "after") {
            StateKeyedLine keyed;
            keyed.line = line_number;
            if (first == "after") {
                std::string count;
                keyed.when.kind = InputCondition::Kind::after;
                // Unlike the condition counts of "on", an "after" count may be 0.
                if (!(words >> count) || !read_count(count, keyed.when.count) || !(words >> verb)) {
                    return fail("expected \"after FRAMES ACTION\" with FRAMES from 0");
                }
            } else {
                why = parse_condition(words, keyed.when, verb);
            }
            // Keyed actions are read at frame 0, so their frames are offsets from when the line
            // fires: 0 for a press, 1 for the release of a click or key.
            if (why.empty()) why = parse_action(verb, words, 0, keyed.actions);
            // The line is kept only when its condition and action both parsed; otherwise fail
            // below reports the reason.
            if (why.empty()) script.keyed.push_back(std::move(keyed));
        } else {
            return fail("expected a line beginning with \"at\", \"on\", \"after\" or \"desktop\"");
        }
        if (!why.empty()) return fail(why);
        std::string extra;
        // Any word left after the action fails the line, as in "at 5 quit now".
        if (words >> extra) return fail("unexpected \"" + extra + "\"");
    }
    // The sort is stable, so events of one frame keep the order of the file and a click's move
    // stays before its press. An earlier return leaves the lines already read in script, unsorted.
    std::stable_sort(script.timed.begin(), script.timed.end(),
                     [](const ScriptedInput& a, const ScriptedInput& b) { return a.frame < b.frame; });
    return true;
}

bool parse_input_script(const std::string& text, std::vector<ScriptedInput>& events, std::string& error) {
    InputScript script;
    if (!parse_input_script(text, script, error)) return false;
    // The error names the first state-keyed line, since these events carry no frames of their own.
    if (!script.keyed.empty()) {
        error = "input line " + std::to_string(script.keyed.front().line) + ": only \"at\" lines are taken here";
        return false;
    }
    // The new events follow those already in `events`, which are not sorted again.
    events.insert(events.end(), script.timed.begin(), script.timed.end());
    return true;
}

}  // namespace nv::host
