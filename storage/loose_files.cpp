/*
 * Finds data names, written in Shift-JIS with "\" separators, on a file system that tells letter
 * case apart. name_components splits a name into components. resolve_loose_file needs an existing
 * readable regular file: it tries the exact join, then each component matched ignoring ASCII case.
 * For names with non-ASCII bytes it tries both again with each component converted to UTF-8.
 * host_path_for builds a path that need not exist, keeping the disk spelling of components that
 * exist and UTF-8 for the rest.
 */
#include "storage/loose_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "host/encoding.h"

namespace nv {

namespace {

// Only A to Z are folded. Every other byte, Shift-JIS or UTF-8, must match exactly.
bool same_ascii_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Requires a regular file that can be opened for reading. Directories and unopenable files fail.
bool is_readable_file(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// The folder is joined directly to the first part, so it must end in "/" or be empty: "data/" with
// {"bg", "a.png"} gives "data/bg/a.png".
std::string exact_path(const std::string& folder, const std::vector<std::string>& parts) {
    std::string path = folder;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) path += '/';
        path += parts[i];
    }
    return path;
}

// Walks the components, taking each as spelled when it exists, else the first directory entry
// that matches it ignoring case.
std::string case_folded_path(const std::string& folder, const std::vector<std::string>& parts) {
    // An empty folder becomes "./", so opendir has a directory to list.
    std::string path = folder.empty() ? std::string("./") : folder;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string next = path + part;
        // "." and ".." are taken as they are, and a component that exists as spelled is never
        // searched for.
        if (part != "." && part != ".." && !exists(next)) {
            DIR* dir = ::opendir(path.c_str());
            if (dir == nullptr) return {};
            bool found = false;
            // The first match in readdir order wins, and that order is unsorted.
            while (const dirent* d = ::readdir(dir)) {
                if (same_ascii_ignoring_case(d->d_name, part)) {
                    next = path + d->d_name;
                    found = true;
                    break;
                }
            }
            ::closedir(dir);
            // One missing component fails the whole path with "".
            if (!found) return {};
        }
        path = next;
        // "/" goes only between components, so the result has no trailing slash.
        if (i + 1 < parts.size()) path += '/';
    }
    return path;
}

// The case-folded walk lists directories and runs only when the exact path is not a readable file.
std::string resolve_parts(const std::string& folder, const std::vector<std::string>& parts) {
    std::string path = exact_path(folder, parts);
    if (is_readable_file(path)) return path;
    path = case_folded_path(folder, parts);
    if (!path.empty() && is_readable_file(path)) return path;
    return {};
}

bool has_wide_bytes(std::string_view name) {
    for (const char c : name) {
        if (static_cast<std::uint8_t>(c) >= 0x80) return true;
    }
    return false;
}

// The entry of `folder` (a path ending in "/", or "" for the current folder) that `part` names:
// as spelled, in UTF-8, or matched ignoring letter case; "" when there is none.
std::string existing_entry(const std::string& folder, const std::string& part, const std::string& utf8) {
    // Tries the name as spelled, then in UTF-8, then a directory entry matching either one
    // ignoring case.
    if (exists(folder + part)) return part;
    if (utf8 != part && exists(folder + utf8)) return utf8;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return {};
    std::string found;
    while (const dirent* d = ::readdir(dir)) {
        if (same_ascii_ignoring_case(d->d_name, part) || same_ascii_ignoring_case(d->d_name, utf8)) {
            found = d->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

std::string host_path_for(const std::string& folder, std::string_view name) {
    const std::vector<std::string> parts = name_components(name);
    if (parts.empty()) return {};
    // name_components drops the empty component before a leading separator, so the root is
    // restored here.
    const bool from_root = name.front() == '\\' || name.front() == '/';
    std::string path = from_root ? std::string("/") : folder;
    // After one missing component, later ones cannot exist under it. They are no longer searched
    // for and are written in UTF-8, e.g. "SAVE\slot1.dat" under "" with only "save" present gives
    // "save/slot1.dat".
    bool walking = true;  // every component so far exists
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // Only components with bytes from 0x80 up are converted. ASCII parts read the same in both
        // encodings.
        const std::string utf8 = has_wide_bytes(part) ? host::sjis_to_utf8(part) : part;
        std::string entry;
        if (part == "." || part == "..") {
            entry = part;
        } else {
            if (walking) entry = existing_entry(path, part, utf8);
            if (entry.empty()) {
                walking = false;
                entry = utf8;
            }
        }
        path += entry;
        if (i + 1 < parts.size()) path += '/';
    }
    return path;
}

std::vector<std::string> name_components(std::string_view name) {
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // A lead byte takes the next byte with it, so a trail byte with the code of "\" never
        // splits a component.
        if (host::is_sjis_lead(static_cast<std::uint8_t>(c)) && i + 1 < name.size()) {
            part += c;
            part += name[++i];
        } else if (c == '\\' || c == '/') {
            // Empty components from leading or repeated separators are dropped: "\a\\b" gives
            // {"a", "b"}.
            if (!part.empty()) parts.push_back(std::move(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    return parts;
}

std::string resolve_loose_file(const std::string& folder, std::string_view name) {
    std::vector<std::string> parts = name_components(name);
    if (parts.empty()) return {};
    std::string found = resolve_parts(folder, parts);
    if (!found.empty()) return found;

    // An ASCII-only name converts to itself, so a second round would only repeat the first.
    if (!has_wide_bytes(name)) return {};
    for (std::string& part : parts) part = host::sjis_to_utf8(part);
    return resolve_parts(folder, parts);
}

}  // namespace nv
