/*
 * Answers the file query command. Files, images and sounds are looked for through resource_lookup,
 * so they are found wherever that lookup serves them from, with a disk check of the moved save
 * folder added for files; folders, sizes and registered programs are checked on disk through
 * file_command_path.
 */
#include "platform/file_queries.h"

#include <sys/stat.h>

#include "engine/engine.h"
#include "graphics/image_loader.h"
#include "host/encoding.h"
#include "host/process.h"
#include "platform/file_paths.h"
#include "storage/save_folder.h"

namespace nv {

namespace {

// The empty first ending tries the name as given; found_with_endings stops at the first hit, so
// "bg\sky" is tried before "bg\sky.bmp", "bg\sky.png" and so on.
constexpr const char* image_endings[] = {"", ".bmp", ".png", ".jpg", ".gif", ".psd"};
constexpr const char* sound_endings[] = {"", ".ogg", ".wav"};
constexpr std::size_t program_text_limit = 263;  // what the answer buffer of 264 bytes holds

bool found_by_lookup(std::string_view name) {
    // A fresh request for each name; the name counts as found when resource_lookup returns more
    // than zero.
    FileRequest request;
    return resource_lookup(request, name, false) > 0;
}

template <std::size_t N>
bool found_with_endings(std::string_view name, const char* const (&endings)[N]) {
    for (const char* ending : endings) {
        if (found_by_lookup(std::string(name) + ending)) return true;
    }
    return false;
}

bool stat_path(const Engine& e, std::string_view name, struct stat& st) {
    const std::string path = file_command_path(e, name);
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Save files live outside the project folder when it is read-only; scripts still find them
// under "save\".
bool moved_save_file_exists(const Engine& e, std::string_view name) {
    std::string rest;
    // Only when the save folder has moved, and only for a name inside it rather than the folder
    // itself, does this add anything to the lookup.
    if (!save_folder_moved(e) || !in_save_folder(name, rest) || rest.empty()) return false;
    struct stat st{};
    return stat_path(e, name, st) && S_ISREG(st.st_mode);
}

}  // namespace

bool file_exists(Engine& e, FileKind kind, std::string_view name) {
    switch (kind) {
    case FileKind::folder: {
        struct stat st{};
        return stat_path(e, name, st) && S_ISDIR(st.st_mode);
    }
    case FileKind::file: return found_by_lookup(name) || moved_save_file_exists(e, name);
    case FileKind::image: return found_with_endings(name, image_endings);
    case FileKind::sound: return found_with_endings(name, sound_endings);
    }
    return false;
}

std::uint64_t file_size(const Engine& e, FileKind kind, std::string_view name) {
    struct stat st{};
    // Every case but a regular file named with the file kind gives 0, so 0 is also what an empty
    // file answers.
    if (kind != FileKind::file || !stat_path(e, name, st) || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

std::string registered_program_for(const Engine& e, FileKind kind, std::string_view name) {
    if (kind == FileKind::folder) return {};
    const std::string path = file_command_path(e, name);
    if (path.empty()) return {};
    // The desktop's answer arrives as UTF-8 and is turned into Shift-JIS before being cut to the
    // byte limit.
    std::string program = host::utf8_to_sjis(host::registered_program(path));
    if (program.size() > program_text_limit) program.resize(program_text_limit);
    return program;
}

}  // namespace nv
