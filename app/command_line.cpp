/*
 * Turns argv into a CommandLine in one left-to-right pass. Flags set fields, and options that take
 * a value consume the next argument through a shared lambda. The first bare word becomes the game
 * folder, and everything after "--" goes to the script arguments. Every option except help,
 * version, settings and info is also copied into host_options, with its value, so the host can be
 * started again with the same switches. Numbers go through parse_count, which admits plain decimal
 * digits only. The first error stops parsing and leaves a message for the caller to print beside
 * usage_text.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace nv::app {

namespace {

// Accepts 1 to 18 decimal digits and nothing else: no sign, space or prefix. Eighteen digits reach
// at most 999,999,999,999,999,999, which is below the 64-bit unsigned limit, so the accumulation
// cannot overflow. "007" reads as 7, and a 19-digit number is refused rather than wrapped. On
// failure value may hold a partial result, so callers test the return first.
bool parse_count(std::string_view text, std::uint64_t& value) {
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

}  // namespace

// Printed to stdout for --help, and to stderr after the message when the command line is bad.
const char* usage_text() {
    return "usage: nerivo [options] [GAME_DIR] [-- ARGS...]\n"
           "\n"
           "Runs the game in GAME_DIR (default: the current folder). A folder of script sources\n"
           "is compiled first with the nvcom installed beside nerivo; ARGS (up to eight) are\n"
           "passed to the game's scripts.\n"
           "\n"
           "options:\n"
           "  --headless          run without a window (also when NERIVO_HOST=headless)\n"
           "  --frames N          headless: stop after N frames\n"
           "  --capture F1,F2,... write the frames shown at these frames as PNG (\"last\": the\n"
           "                      frame shown when the game ends)\n"
           "  --out DIR           folder for captured frames (default: .)\n"
           "  --input FILE        headless: scripted input, one \"at FRAME ...\" event a line\n"
           "  --record FILE       in a window: write the player's input to FILE in the same\n"
           "                      form, to replay it headless with --input FILE\n"
           "  --dump FILE         write the engine state at exit as JSON\n"
           "  --audio-out FILE    headless: write the mixed sound as WAV\n"
           "  --real-clock        headless: follow the wall clock instead of a virtual one\n"
           "  --desktop WxH       headless: the desktop size the game finds (default 1920x1080)\n"
           "  --project-compiler  run the compiler the game folder carries (system/NVCom/NVCom)\n"
           "                      instead of the nvcom installed beside nerivo; only for\n"
           "                      folders you trust (also: project_compiler = yes in\n"
           "                      $XDG_CONFIG_HOME/nerivo/nerivo.conf)\n"
           "  --trace             write the diagnostic trace (start-up, errors, the system\n"
           "                      report of a GPU start) to ~/.cache/nerivo/trace.log\n"
           "  --watch             a folder of sources: when a source file changes, compile it\n"
           "                      again and restart the game at the label it was at, in the\n"
           "                      same window (also after a compile error or a fatal error)\n"
           "  --command-trace FILE  write every command run, with its frame, thread, script and\n"
           "                      line, to FILE (\"-\": the standard output); nvdump --trace\n"
           "  --settings          start the settings program for the game and end\n"
           "  --info              show the notice about the libraries used and end\n"
           "  --help              show this text\n"
           "  --version           show the version\n";
}

// Fields are only ever set or added to, never cleared first, so the caller passes a fresh
// CommandLine. A repeated option overwrites a single value (the last --out wins) but adds to
// capture and host_options.
bool parse_command_line(int argc, char** argv, CommandLine& line, std::string& error) {
    // Once "--" is seen, every later argument is a script argument, even one such as "--help".
    bool args_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (args_only) {
            line.script_args.emplace_back(arg);
            continue;
        }
        // Takes the argument after the option as its value, advancing i past it, and records the
        // option and value as a pair in host_options. At the end of argv it fails with a message
        // such as "--out needs a value".
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            out = argv[++i];
            line.host_options.emplace_back(arg);
            line.host_options.push_back(out);
            return true;
        };
        std::string v;
        if (arg == "--") {
            args_only = true;
        } else if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg == "--version") {
            line.version = true;
        } else if (arg == "--headless") {
            line.headless = true;
            line.host_options.emplace_back(arg);
        } else if (arg == "--real-clock") {
            line.real_clock = true;
            line.host_options.emplace_back(arg);
        } else if (arg == "--project-compiler") {
            line.project_compiler = true;
            line.host_options.emplace_back(arg);
        } else if (arg == "--command-trace") {
            if (!value(line.command_trace)) return false;
        } else if (arg == "--watch") {
            line.watch = true;
            line.host_options.emplace_back(arg);
        } else if (arg == "--trace") {
            line.trace = true;
            line.host_options.emplace_back(arg);
        } else if (arg == "--settings") {
            line.settings = true;
        } else if (arg == "--info") {
            line.info = true;
        } else if (arg == "--frames") {
            if (!value(v)) return false;
            if (!parse_count(v, line.frames)) {
                error = "--frames needs a whole number, not \"" + v + "\"";
                return false;
            }
        } else if (arg == "--capture") {
            if (!value(v)) return false;
            std::size_t start = 0;
            // The <= lets the item after the final comma be read. For "10,last,20" the items are
            // 10, last and 20, giving capture {10, 20} and capture_last. An empty item, as in
            // "1,,2" or a trailing comma, fails parse_count and is an error. Duplicate frames
            // merge in the set.
            while (start <= v.size()) {
                std::size_t comma = v.find(',', start);
                if (comma == std::string::npos) comma = v.size();
                std::uint64_t frame = 0;
                const std::string_view item = std::string_view(v).substr(start, comma - start);
                if (item == "last") {
                    line.capture_last = true;
                } else if (!parse_count(item, frame) || frame == 0) {
                    error = "--capture needs frame numbers from 1 (or \"last\") separated by commas, not \"" + v + "\"";
                    return false;
                } else {
                    line.capture.insert(frame);
                }
                start = comma + 1;
            }
        } else if (arg == "--desktop") {
            if (!value(v)) return false;
            // The first 'x' splits width from height: "1280x720" gives 1280 and 720. "x720" or
            // "1280x" leaves an empty side, which parse_count refuses. The 1..65535 bounds keep
            // the int casts exact and mean both sides are set together.
            const std::size_t x = v.find('x');
            std::uint64_t w = 0, h = 0;
            if (x == std::string::npos || !parse_count(std::string_view(v).substr(0, x), w) ||
                !parse_count(std::string_view(v).substr(x + 1), h) || w == 0 || h == 0 || w > 65535 || h > 65535) {
                error = "--desktop needs a size such as 1280x720, not \"" + v + "\"";
                return false;
            }
            line.desktop_width = static_cast<int>(w);
            line.desktop_height = static_cast<int>(h);
        } else if (arg == "--out") {
            if (!value(line.out_folder)) return false;
        } else if (arg == "--input") {
            if (!value(line.input_file)) return false;
        } else if (arg == "--dump") {
            if (!value(line.dump_file)) return false;
        } else if (arg == "--record") {
            if (!value(line.record_file)) return false;
        } else if (arg == "--audio-out") {
            if (!value(line.audio_out)) return false;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + std::string(arg);
            return false;
        } else if (line.game_folder.empty()) {
            line.game_folder = arg;
        } else {
            error = "more than one game folder given (put script arguments after --)";
            return false;
        }
    }
    return true;
}

}  // namespace nv::app
