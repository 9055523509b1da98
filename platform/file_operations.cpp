/*
 * Carries out the file command's actions on the host: making a chain of folders, copying a file,
 * deleting a save file, removing an empty folder, and starting a program or opening a document or
 * address. Each script name becomes a host path through file_command_path, and an empty path ends
 * the action with false before anything is touched. Names are Shift-JIS with "\" separators, so
 * separators walks them a character at a time; folder_name, make_folder_levels, delete_save_file
 * and start_program_or_document all rely on it. Text handed to other programs is turned into UTF-8
 * first, addresses by address_text and parameters by command_line_words.
 */
#include "platform/file_operations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/engine.h"
#include "host/encoding.h"
#include "host/process.h"
#include "platform/file_paths.h"
#include "storage/data_file.h"
#include "storage/names.h"
#include "storage/save_folder.h"

namespace nv {

namespace {

// delete_save_file appends this ending when it is missing, so a script may name a save file with
// or without it.
constexpr std::string_view save_file_ending = ".sd";

// The positions of the "\" separators of a name, never the second byte of a two-byte character.
std::vector<std::size_t> separators(std::string_view name) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A lead byte and its trail byte are stepped over together, because a Shift-JIS trail byte
        // can have the same value as "\" and must not count as a separator.
        if (host::is_sjis_lead(static_cast<std::uint8_t>(name[i]))) {
            ++i;
        } else if (name[i] == '\\') {
            at.push_back(i);
        }
    }
    return at;
}

// Addresses such as "http://..." arrive with their slashes turned into "\": a scheme of two or
// more letters and a colon (one letter would be a drive).
bool is_address(std::string_view name) {
    // Example: "http:\\host" has its colon at 4 and only lower-case letters before it, so it is an
    // address; "c:\x" has its colon at 1 and is taken for a drive, not an address.
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = name[i];
        const bool scheme_char = (c >= 'a' && c <= 'z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!scheme_char) return false;
    }
    return true;
}

std::string address_text(std::string_view name) {
    // The conversion comes first: in UTF-8 a "\" byte is only ever a real backslash, so every one
    // can become "/" without touching part of another character.
    std::string address = host::sjis_to_utf8(name);
    for (char& c : address) {
        if (c == '\\') c = '/';
    }
    return address;
}

// A path that cannot be taken for an option by the program it is handed to.
std::string argument_path(std::string path) { return path.empty() || path[0] == '/' ? path : "./" + path; }

}  // namespace

// Example: "save\data" has no separator at its end and becomes "save\data\"; "save\" is returned
// unchanged. Checking the last separator position, not the last byte, keeps a trail byte equal to
// "\" from passing for a final separator.
std::string folder_name(std::string_view name) {
    std::string folder = folded_name(name);
    const std::vector<std::size_t> at = separators(folder);
    if (at.empty() || at.back() != folder.size() - 1) folder += '\\';
    return folder;
}

void make_folder_levels(const Engine& e, std::string_view folder) {
    // Each separator ends one level, so "a\b\" makes "a" and then "a\b"; mkdir's result is
    // ignored, which lets existing levels and failures pass silently.
    for (const std::size_t i : separators(folder)) {
        const std::string_view level = folder.substr(0, i);
        std::string rest;
        // When the save folder has moved, the level that names exactly the save folder is handed
        // to make_save_folder and not made by mkdir.
        if (save_folder_moved(e) && in_save_folder(level, rest) && rest.empty()) {
            make_save_folder(e);
            continue;
        }
        const std::string path = file_command_path(e, level);
        if (!path.empty()) ::mkdir(path.c_str(), 0777);
    }
}

bool copy_file(const Engine& e, std::string_view source, std::string_view destination) {
    const std::string from = file_command_path(e, source);
    const std::string to = file_command_path(e, destination);
    if (from.empty() || to.empty()) return false;
    std::error_code error;
    // The error_code overload reports failure as false instead of throwing; overwrite_existing
    // lets the copy replace a file already at the destination.
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
}

bool delete_save_file(const Engine& e, std::string_view name) {
    std::string file = folded_name(name);
    // Example: "save\slot1" becomes "save\slot1.sd".
    if (!ends_with(file, save_file_ending)) file += save_file_ending;
    // Save files lie directly in the save folder; no other file can be named here.
    std::string rest;
    // An empty rest is the save folder itself, which is no file to delete.
    if (!in_save_folder(file, rest) || rest.empty()) return false;
    // A separator left in rest means a file in a subfolder of the save folder, which is refused.
    if (!separators(rest).empty()) return false;
    const std::string path = file_command_path(e, file);
    struct stat st{};
    // lstat judges a symbolic link itself rather than what it points to; folders are refused
    // before unlink is tried.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

bool remove_empty_folder(const Engine& e, std::string_view folder) {
    const std::string path = file_command_path(e, folder);
    // rmdir fails on a folder that still holds anything, which is what limits this to empty
    // folders.
    return !path.empty() && ::rmdir(path.c_str()) == 0;
}

bool start_program_or_document(const Engine& e, std::string_view name, std::string_view parameters, bool wait) {
    if (name.empty()) return false;
    // Addresses are tried first, then an existing file at the path, then a bare program name.
    if (is_address(name)) return host::open_with_desktop(address_text(name), wait);
    const std::string path = file_command_path(e, name);
    struct stat st{};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
        // Only a regular file with execute permission is run directly; a folder, or a document
        // without that permission, goes to the desktop's default program.
        if (S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0) {
            // argument_path gives a relative path a leading "./", so a path beginning with "-" is
            // not read as an option.
            std::vector<std::string> argv{argument_path(path)};
            for (std::string& word : command_line_words(parameters)) argv.push_back(std::move(word));
            return host::run_program(argv, false, wait);
        }
        return host::open_with_desktop(argument_path(path), wait);
    }
    // A bare program name that is no file here is looked for where programs are installed.
    if (!separators(name).empty()) return false;
    std::vector<std::string> argv{host::sjis_to_utf8(name)};
    for (std::string& word : command_line_words(parameters)) argv.push_back(std::move(word));
    return host::run_program(argv, true, wait);
}

std::vector<std::string> command_line_words(std::string_view parameters) {
    const std::string text = host::sjis_to_utf8(parameters);
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash before a quote puts a literal quote into the word; any other backslash is
        // kept as an ordinary character.
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
            word += '"';
            in_word = true;
            ++i;
        } else if (c == '"') {
            // A quote is not kept in the word but still marks it as begun, so "" gives one empty
            // word. Example: a "b c" d\"e gives a, b c and d"e.
            quoted = !quoted;
            in_word = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

}  // namespace nv
