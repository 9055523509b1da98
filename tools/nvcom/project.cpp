/*
 * Turns a project folder into compile input and writes the compiled files back. load_project reads
 * the settings file, hands its text (or an empty string when it is absent) to parse_settings, then
 * walks the folder tree for .nvs scripts, sorts their relative names and reads each one. It also
 * leaves a read_file callback rooted at the folder so that included files can be fetched later.
 * parse_settings tokenizes one line at a time, fills a ProjectSettings and stops at the first bad
 * setting. write_output writes each file through a temporary that it renames into place, then
 * deletes script body files in nvbin that this run did not write.
 */
#include "tools/nvcom/project.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "host/encoding.h"
#include "tools/nvcom/lexer.h"
#include "tools/nvcom/source_files.h"

namespace nv::nvcom {

namespace fs = std::filesystem;

namespace {

// An error about a whole file or folder, named as the user knows it.
[[noreturn]] void fail_file(const std::string& name, std::string message) {
    // Only the file name and the message are filled in, so the error names the file but no line in
    // it.
    CompileFailure f;
    f.error.file = name;
    f.error.message = std::move(message);
    throw f;
}

// The file `name` of the project folder; nothing when it is not there.
std::optional<std::string> read_project_file(const fs::path& root, const std::string& name) {
    // A missing file comes back from read_source_file as an empty optional. Any other read failure
    // becomes a whole-file error that names the project-relative name, not the full path.
    try {
        return read_source_file((root / name).string());
    } catch (const UnreadableSource& e) {
        fail_file(name, "cannot read this file: " + e.reason);
    }
}

// Explains a failed status lookup: a link loop gets its own wording, and every other error code
// falls back to the system message.
std::string describe(const std::error_code& ec) {
    if (ec == std::errc::too_many_symbolic_link_levels) return "a symbolic link that leads round in a loop";
    return "cannot tell what this is: " + ec.message();
}

// Maps a format name to its 1-based position in the matching list, so image `jpg` gives 3 and
// sound `wav` gives 2, leaving 0 for an empty slot of a search order. An unknown name fails at
// pos.
std::uint8_t format_code(const std::string& name, bool image, const SourcePos& pos) {
    static const char* const images[] = {"png", "bmp", "jpg", "gif"};
    static const char* const sounds[] = {"ogg", "wav"};
    if (image) {
        for (std::uint8_t i = 0; i < 4; ++i) if (name == images[i]) return static_cast<std::uint8_t>(i + 1);
        fail(pos, "unknown image format `" + name + "` (png, bmp, jpg, gif)");
    }
    for (std::uint8_t i = 0; i < 2; ++i) if (name == sounds[i]) return static_cast<std::uint8_t>(i + 1);
    fail(pos, "unknown sound format `" + name + "` (ogg, wav)");
}

}  // namespace

// Each setting line reads NAME = VALUE[, VALUE...], or error NUMBER = "text". A line whose first
// token is the end token is skipped, and every line is tokenized with its own 1-based number so
// that an error points at it. A later line with the same key overwrites the earlier value.
ProjectSettings parse_settings(const std::string& text, const std::string& file_name) {
    ProjectSettings s;
    s.config.title = " ";
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    std::string title_utf8 = "nerivo";
    // The default title goes through the same UTF-8 to Shift-JIS conversion as a written one, and
    // it replaces the single space set just above.
    s.config.title = host::utf8_to_sjis(title_utf8);
    while (std::getline(lines, line)) {
        ++number;
        // Strips the CR of a CRLF line end so that it never reaches the tokenizer.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        SourcePos pos{&file_name, number, 1, line};
        std::vector<Token> t = tokenize(pos);
        if (t[0].kind == Tok::end) continue;
        if (t[0].kind != Tok::ident) fail(t[0].pos, "expected a setting name");
        const std::string key = t[0].text;
        std::size_t i = 1;
        std::uint32_t error_number = 0;
        // Only `error` takes a number before `=`. For example, `error 12 = "text"` is stored under
        // key 12, and the cast keeps the low 32 bits of the lexer's integer.
        if (key == "error") {
            if (t[i].kind != Tok::integer) fail(t[i].pos, "write: error NUMBER = \"text\"");
            error_number = static_cast<std::uint32_t>(t[i].integer);
            ++i;
        }
        if (!(t[i].kind == Tok::op && t[i].text == "=")) fail(t[i].pos, "expected `=`");
        ++i;
        std::vector<const Token*> values;
        // Each value must be followed by a comma or by the end token. `screen = 640, 480` yields
        // two values, `640 480` fails at 480, and a trailing comma is accepted.
        while (t[i].kind != Tok::end) {
            values.push_back(&t[i++]);
            if (t[i].kind == Tok::op && t[i].text == ",") ++i;
            else if (t[i].kind != Tok::end) fail(t[i].pos, "expected `,`");
        }
        if (values.empty()) fail(t[i].pos, "expected a value");
        // Shared check for the on/off settings: there must be exactly one integer value, and it
        // must be 0 or 1.
        const auto flag = [&](std::uint32_t& field) {
            if (values.size() != 1 || values[0]->kind != Tok::integer || values[0]->integer < 0 || values[0]->integer > 1) {
                fail(values[0]->pos, "`" + key + "` takes 0 or 1");
            }
            field = static_cast<std::uint32_t>(values[0]->integer);
        };
        if (key == "error") {
            if (values[0]->kind != Tok::string) fail(values[0]->pos, "an error text must be a text in quotes");
            s.error_texts[error_number] = values[0]->text;
        } else if (key == "title") {
            if (values[0]->kind != Tok::string) fail(values[0]->pos, "the title must be a text in quotes");
            bool lossless = true;
            // The title is stored in Shift-JIS. A character with no Shift-JIS form is rejected
            // rather than lost, and the byte limit is checked after conversion, so a two-byte
            // character counts twice. An empty title is stored as a single space.
            std::string sjis = host::utf8_to_sjis(values[0]->text, &lossless);
            if (!lossless) fail(values[0]->pos, "the title has a character without a Shift-JIS form");
            if (sjis.size() > max_title_bytes) fail(values[0]->pos, "the title may hold at most 128 bytes");
            s.config.title = sjis.empty() ? std::string(" ") : sjis;
        } else if (key == "screen") {
            if (values.size() != 2 || values[0]->kind != Tok::integer || values[1]->kind != Tok::integer) {
                fail(values[0]->pos, "write: screen = WIDTH, HEIGHT");
            }
            const std::int64_t w = values[0]->integer, h = values[1]->integer;
            // The pair 0, 0 is accepted as it is; any other pair must meet both ranges. For
            // example, 640, 480 passes, and 100, 480 fails on the width.
            if (!(w == 0 && h == 0) && (w < 128 || w > 8192 || h < 16 || h > 8192)) {
                fail(values[0]->pos, "the screen must be 128..8192 wide and 16..8192 high (or 0, 0 for the desktop size)");
            }
            s.config.screen_width = static_cast<std::uint32_t>(w);
            s.config.screen_height = static_cast<std::uint32_t>(h);
        } else if (key == "image_order" || key == "sound_order") {
            const bool image = key == "image_order";
            // The image order has four slots and the sound order two. All slots are cleared first,
            // so naming fewer formats leaves the rest at 0: `image_order = png, jpg` gives 1, 3,
            // 0, 0.
            const std::size_t limit = image ? 4 : 2;
            if (values.size() > limit) fail(values[limit]->pos, "too many formats");
            std::uint8_t* order = image ? s.config.image_search_order.data() : s.config.sound_search_order.data();
            for (std::size_t k = 0; k < limit; ++k) order[k] = 0;
            for (std::size_t k = 0; k < values.size(); ++k) {
                if (values[k]->kind != Tok::ident) fail(values[k]->pos, "expected a format name");
                order[k] = format_code(values[k]->text, image, values[k]->pos);
            }
        } else if (key == "show_first_frame") {
            flag(s.config.show_on_first_frame);
        } else if (key == "background_scripts") {
            flag(s.config.background_script_mode);
        } else if (key == "debug") {
            flag(s.config.debug_mode);
        } else if (key == "sound") {
            flag(s.config.sound_enabled);
        } else if (key == "resizable") {
            flag(s.config.resizable);
        } else if (key == "frame") {
            flag(s.config.framed);
        } else {
            // The error for an unknown key is completed by suggestion() from the list of known
            // setting names.
            fail(t[0].pos, "unknown setting `" + key + "`" +
                               suggestion(key, {"title", "screen", "show_first_frame", "image_order",
                                                "sound_order", "background_scripts", "debug", "sound",
                                                "resizable", "frame", "error"}));
        }
    }
    return s;
}

// Settings are parsed first, with empty text when the file is missing, so a bad setting stops
// loading before any script is read.
CompileInput load_project(const std::string& project_dir) {
    CompileInput input;
    const fs::path root(project_dir);
    const std::optional<std::string> settings = read_project_file(root, settings_file_name);
    input.settings = parse_settings(settings ? *settings : std::string(), settings_file_name);
    std::vector<std::string> names;
    std::error_code ec;
    // Folders without read permission are skipped rather than reported. Errors from opening and
    // stepping the iterator land in ec.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) fail_file(project_dir, "cannot read the project folder: " + ec.message());
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        // Names stay as listed: resolving symbolic links here could meet a loop.
        const std::string name = it->path().lexically_relative(root).generic_string();
        // The type of a symbolic link's target: a link that leads nowhere is left out, one that
        // cannot be followed (a loop) is an error.
        std::error_code type_ec;
        const fs::file_status status = it->status(type_ec);
        if (type_ec && type_ec != std::errc::no_such_file_or_directory) fail_file(name, describe(type_ec));
        // Hidden folders (a name starting with a dot), the nvbin output folder and folders named
        // system are not entered. disable_recursion_pending keeps the iterator from descending
        // into them.
        if (fs::is_directory(status) && (leaf.empty() || leaf[0] == '.' || leaf == "nvbin" || leaf == "system")) {
            it.disable_recursion_pending();
            continue;
        }
        // Only regular files ending in .nvs are scripts, and a link counts through its target.
        // Names are relative to the root and use forward slashes, for example
        // `chapter1/intro.nvs`.
        if (fs::is_regular_file(status) && it->path().extension() == ".nvs") names.push_back(name);
    }
    // ec holds the result of the last increment; if it failed, the whole folder is reported.
    if (ec) fail_file(project_dir, "cannot read the project folder: " + ec.message());
    // Sorting by relative name gives the same script order on every run, whatever order the file
    // system lists the files in.
    std::sort(names.begin(), names.end());
    // The count must fit in 16 bits, the width that label records use for a script number.
    if (names.size() > 0xFFFF) fail_file(project_dir, "too many scripts (at most 65535)");
    for (const std::string& name : names) {
        std::optional<std::string> text = read_project_file(root, name);
        // A script that was listed but is gone by the time it is read counts as an error here, not
        // as an absent file.
        if (!text) fail_file(name, "cannot read the file");
        input.scripts.push_back({name, std::move(*text)});
    }
    // The callback captures the root by value so that it still works after this function returns.
    // Its errors are those of read_source_file.
    input.read_file = [root](const std::string& name) { return read_source_file((root / name).string()); };
    return input;
}

// Each name is taken relative to project_dir, with backslashes turned into slashes, and is written
// to NAME.tmp and then renamed over NAME, so a failed write leaves any earlier NAME untouched. The
// function stops at the first failure with `error` set.
bool write_output(const std::string& project_dir, const std::vector<NamedFile>& files, std::string& error) {
    const fs::path folder = fs::path(project_dir) / "nvbin";
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::set<std::string> written;
    for (const NamedFile& f : files) {
        std::string name = f.name;
        std::replace(name.begin(), name.end(), '\\', '/');
        const fs::path path = fs::path(project_dir) / name;
        const fs::path temp = path.string() + ".tmp";
        {
            // The stream is closed at the end of this block, before the rename. The check after
            // write catches a failed open or a failed write.
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(f.data.data()), static_cast<std::streamsize>(f.data.size()));
            if (!out) {
                error = "cannot write " + path.string();
                return false;
            }
        }
        fs::rename(temp, path, ec);
        if (ec) {
            error = "cannot write " + path.string() + ": " + ec.message();
            return false;
        }
        // Only the leaf name is recorded, because the cleanup below compares leaf names inside
        // nvbin.
        written.insert(path.filename().string());
    }
    // Bodies of scripts that no longer exist would be found by name later: remove them.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string leaf = entry.path().filename().string();
        // A script body file is named nvt, five digits and .vbn, 12 characters in all, for example
        // nvt00042.vbn. A file of that shape that this run did not write is deleted.
        if (leaf.size() == 12 && leaf.rfind("nvt", 0) == 0 && leaf.substr(8) == ".vbn" &&
            std::all_of(leaf.begin() + 3, leaf.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }) &&
            written.count(leaf) == 0) {
            fs::remove(entry.path(), ec);
        }
    }
    return true;
}

}  // namespace nv::nvcom
