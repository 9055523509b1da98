// nvpack: the pack archive tool.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"

namespace {

// Printed on stdout for --help, and on stderr after every usage error.
constexpr const char* usage =
    "usage:\n"
    "  nvpack create OUT.vpf DIR [--store|--deflate] [--no-repair]\n"
    "      pack every file below DIR; entries are named by their paths relative to DIR\n"
    "  nvpack update GAME_DIR DIR [--slot N] [--store|--deflate] [--no-repair]\n"
    "      pack DIR as the next update pack GAME_DIR/updateN.vpf (N = 1..9)\n"
    "  nvpack list ARCHIVE.vpf\n"
    "  nvpack verify ARCHIVE.vpf\n"
    "      read every entry as the engine does: intact, repairable, damaged beyond repair or\n"
    "      refused (a name the engine cannot find, or with a NUL byte); exit status 1 for the last two\n"
    "  nvpack extract ARCHIVE.vpf OUT_DIR\n"
    "      write every entry out, read (and repaired) the way the engine reads it\n"
    "  nvpack embed ENGINE OUT (ARCHIVE.vpf | DIR) [--screensaver] [--store|--deflate] [--no-repair]\n"
    "      copy the engine executable to OUT with the archive appended\n"
    "  nvpack bundle GAME_DIR OUT_DIR [--engine PATH] [--name NAME] [--icon PNG] [--no-fonts]\n"
    "      a folder that players on other Linux systems run as it is: the engine with the game\n"
    "      inside, the libraries it needs, Japanese fonts, a launcher and a desktop entry\n"
    "  nvpack check PROJECT_DIR\n"
    "      list every image and sound the engine will refuse or show differently from a viewer\n"
    "      or a player, and every image or sound a script names that the folder lacks, each with\n"
    "      its reason and fix; exit status 1 when something would stop the game\n"
    "  nvpack imageset OUT FILES... [--quality Q] [--values A,B,C]\n"
    "      write an image set: JPEGs stored as they are, PNG/BMP/GIF converted to JPEG\n"
    "      (with a greyscale alpha picture when they have transparency)\n"
    "\n"
    "By default entries are deflated when that makes them smaller, and carry repair data that\n"
    "lets the engine mend one damaged 1 KiB block per entry.\n";

// Exit status 2 is shared with the commands' own fatal errors.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "nvpack: error: %s\n\n%s", message.c_str(), usage);
    return 2;
}

// `count` comma-separated 32-bit integers.
bool parse_numbers(const char* text, int count, int* out) {
    // Each number is read in base 10 and must fit in 32 bits. Every number but the last must be
    // followed by a comma, and the last must end the text: "1,2,3" with count 3 passes, but "1,2"
    // and "1,2,3," fail.
    for (int k = 0; k < count; ++k) {
        // strtoll sets errno only when a value overflows, so errno is cleared first so that an
        // earlier error is not mistaken for this one.
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(text, &end, 10);
        // end == text means that no digits were read, as with "" or ",5".
        if (end == text || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
        out[k] = static_cast<int>(v);
        if (k + 1 < count) {
            if (*end != ',') return false;
            text = end + 1;
        } else if (*end != '\0') {
            return false;
        }
    }
    return true;
}

}  // namespace

// All options are taken out first, wherever they stand among the arguments. The rest are
// positional: the command, then its arguments. Any option is accepted with any command, even one
// that does not use it.
int main(int argc, char** argv) {
    std::vector<std::string> args;
    nv::nvpack::CreateOptions options;
    nv::nvpack::ImageSetOptions image_set_options;
    nv::nvpack::BundleOptions bundle_options;
    bool compression_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (a == "--store" || a == "--deflate") {
            // Giving the same flag twice, as in "--store --store", is also refused.
            if (compression_given) return usage_error("give only one of --store and --deflate");
            compression_given = true;
            options.entry.compression = a == "--store" ? nv::pack::Compression::store : nv::pack::Compression::deflate;
        } else if (a == "--no-repair") {
            options.entry.repair = false;
        } else if (a == "--screensaver") {
            options.screensaver = true;
        } else if (a == "--slot") {
            if (i + 1 >= argc) return usage_error("--slot needs a number from 1 to 9");
            const std::string n = argv[++i];
            // Only one digit from 1 to 9 is taken, so "0", "10" and "01" are refused.
            if (n.size() != 1 || n[0] < '1' || n[0] > '9') return usage_error("--slot needs a number from 1 to 9");
            options.slot = n[0] - '0';
        } else if (a == "--engine" || a == "--name" || a == "--icon") {
            // The value must not be empty, but it may start with '-'; it is taken as the value,
            // not as an option.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return usage_error(a + " needs a value");
            std::string& value = a == "--engine" ? bundle_options.engine : a == "--name" ? bundle_options.name : bundle_options.icon;
            value = argv[++i];
        } else if (a == "--no-fonts") {
            bundle_options.fonts = false;
        } else if (a == "--quality") {
            // The value is skipped with ++i inside the condition; when it is missing, the first
            // test ends the check before argv is read past its end.
            if (i + 1 >= argc || !parse_numbers(argv[++i], 1, &image_set_options.quality) ||
                image_set_options.quality < 1 || image_set_options.quality > 100)
                return usage_error("--quality needs a number from 1 to 100");
        } else if (a == "--values") {
            int values[3];
            if (i + 1 >= argc || !parse_numbers(argv[++i], 3, values))
                return usage_error("--values needs three integers separated by commas");
            for (int k = 0; k < 3; ++k) image_set_options.free_values[static_cast<std::size_t>(k)] = values[k];
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option " + a);
        } else {
            args.push_back(a);
        }
    }
    if (args.empty()) return usage_error("no command given");
    const std::string command = args[0];
    // want(n) holds when exactly n arguments follow the command.
    const auto want = [&](std::size_t n) { return args.size() == n + 1; };
    if (command == "create" && want(2)) return nv::nvpack::create_archive(args[1], args[2], options);
    if (command == "update" && want(2)) return nv::nvpack::update_archive(args[1], args[2], options);
    if (command == "list" && want(1)) return nv::nvpack::list_archive(args[1]);
    if (command == "verify" && want(1)) return nv::nvpack::verify_archive(args[1]);
    if (command == "extract" && want(2)) return nv::nvpack::extract_archive(args[1], args[2]);
    // imageset takes any number of input files after OUT, none included, which gives an image set
    // with no pictures.
    if (command == "imageset" && args.size() >= 2)
        return nv::nvpack::write_image_set_file(args[1], {args.begin() + 2, args.end()}, image_set_options);
    if (command == "embed" && want(3)) return nv::nvpack::embed_archive(args[1], args[2], args[3], options);
    if (command == "check" && want(1)) return nv::nvpack::check_project(args[1]);
    if (command == "bundle" && want(2)) {
        // bundle gets only the compression and repair choices from the shared options; --slot and
        // --screensaver have no effect on it.
        bundle_options.entry = options.entry;
        return nv::nvpack::bundle_game(args[1], args[2], bundle_options);
    }
    // A known command that reached this point had the wrong number of arguments, which gets a
    // different message from an unknown command.
    for (const char* known : {"create", "update", "list", "verify", "extract", "embed", "imageset", "bundle", "check"}) {
        if (command == known) return usage_error("wrong number of arguments for " + command);
    }
    return usage_error("unknown command " + command);
}
