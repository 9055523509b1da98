/*
 * Walks a folder tree depth first and lists its regular files as archive entries, with names
 * converted to Shift-JIS and joined by backslashes. scan_folder checks the root, turns the
 * optional host path to skip into a device and inode pair, and trims trailing slashes before it
 * starts the recursive scan. It then sorts the whole list by entry name. scan reads the names in
 * one folder, sorts them, and calls itself for each subfolder with the entry prefix grown by one
 * part. Any error ends the whole walk and leaves its message in `error`.
 */
#include "folder_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/encoding.h"

namespace nv::nvpack {

namespace {

// The same device and inode mean the same file, even when it is reached by another path or through
// a link.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool scan(const std::string& host_folder, const std::string& prefix, const struct stat* skip,
          int depth, std::vector<SourceFile>& files, std::string& error) {
    // This caps the recursion at 64 levels below the root, so a very deep tree gets an error
    // instead of an unbounded stack.
    if (depth > 64) {
        error = "folders nested too deeply at " + host_folder;
        return false;
    }
    DIR* dir = ::opendir(host_folder.c_str());
    if (dir == nullptr) {
        error = "cannot read the folder " + host_folder + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        const std::string path = host_folder + "/" + name;
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            return false;
        }
        // Linked folders are not followed (they could loop); linked files are packed.
        if (S_ISLNK(st.st_mode) && (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))) continue;
        bool lossless = true;
        // The conversion clears `lossless` when some character has no Shift-JIS form, and the
        // whole scan then stops.
        const std::string entry_part = host::utf8_to_sjis(name, &lossless);
        if (!lossless) {
            error = "the name " + path + " has no Shift-JIS form, which entry names need";
            return false;
        }
        // For example, the file x.png in the subfolder gfx gets the entry name "gfx\x.png", and a
        // file in the root gets its own name alone.
        const std::string entry_name = prefix.empty() ? entry_part : prefix + "\\" + entry_part;
        if (S_ISDIR(st.st_mode)) {
            if (!scan(path, entry_name, skip, depth + 1, files, error)) return false;
        } else if (S_ISREG(st.st_mode)) {
            // Because a linked file was re-read with stat, its target's device and inode are
            // compared here, so a link to the skipped archive is left out too.
            if (skip != nullptr && same_file(st, *skip)) continue;
            files.push_back({entry_name, path, static_cast<std::uint64_t>(st.st_size)});
        }
    }
    return true;
}

}  // namespace

bool scan_folder(const std::string& folder, const std::string& skip, std::vector<SourceFile>& files,
                 std::string& error) {
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0) {
        error = "cannot open the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = folder + " is not a folder";
        return false;
    }
    struct stat skip_st{};
    // A skip path that cannot be read with stat, such as an archive not created yet, is ignored
    // rather than treated as an error.
    const bool has_skip = !skip.empty() && ::stat(skip.c_str(), &skip_st) == 0;
    std::string root = folder;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    files.clear();
    if (!scan(root, "", has_skip ? &skip_st : nullptr, 0, files, error)) return false;
    // The list is sorted again across folders because the order within each folder is not the
    // order of the full names: "a.txt" sorts before "a\x" ('.' comes before '\'), while in the
    // per-folder order the folder "a" came before "a.txt".
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
    return true;
}

}  // namespace nv::nvpack
