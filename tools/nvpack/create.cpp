// create, update: an archive from the files of a folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "commands.h"
#include "folder_scan.h"
#include "storage/names.h"

namespace nv::nvpack {

namespace {

// Reads exactly the size the scan recorded. It fails when the file is now shorter (gcount comes up
// short) or longer (peek finds more), so the entry written always has the listed size. data is
// reused across files and resized for each one.
bool read_whole(const std::string& path, std::uint64_t expected, std::vector<std::uint8_t>& data,
                std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    data.resize(expected);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(expected));
    if (static_cast<std::uint64_t>(in.gcount()) != expected || in.peek() != EOF) {
        error = "cannot read " + path + " (it changed while being packed)";
        return false;
    }
    return true;
}

// Progress for folders that take a while: one line rewritten in place on a terminal.
class Progress {
public:
    // Shown only when stderr is a terminal and the job has at least 200 files or 64 MiB (64u << 20
    // = 67,108,864 bytes).
    Progress(std::size_t count, std::uint64_t bytes)
        : count_(count), shown_(::isatty(2) && (count >= 200 || bytes >= (64u << 20))) {}
    void step(std::size_t done, std::uint64_t bytes_done) {
        if (!shown_) return;
        const int percent = count_ == 0 ? 100 : static_cast<int>(done * 100 / count_);
        // Redraws only when the whole percentage changes, but always at the last file, so the
        // closing newline is printed. With 1,000 files this redraws every 10 files; with no files
        // it shows 100%.
        if (percent == last_ && done != count_) return;
        last_ = percent;
        std::fprintf(stderr, "\rnvpack: %3d%%  %zu/%zu files, %.1f MiB", percent, done, count_,
                     static_cast<double>(bytes_done) / (1 << 20));
        if (done == count_) std::fputc('\n', stderr);
    }

private:
    std::size_t count_;
    bool shown_;
    int last_ = -1;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "nvpack: error: %s\n", message.c_str());
    return 2;
}

}  // namespace

// Names go to the writer first, and data is then added in the same scan order. Files over
// 0xFFFFFFFF bytes are refused. Every failure prints a message and returns 2 through fail.
int create_archive(const std::string& out, const std::string& folder, const CreateOptions& options) {
    std::vector<SourceFile> files;
    std::string error;
    if (!scan_folder(folder, out, files, error)) return fail(error);
    if (files.size() > pack::max_entries) {
        return fail("too many files: " + std::to_string(files.size()) + " (an archive holds at most " +
                    std::to_string(pack::max_entries) + ")");
    }
    std::vector<std::string> names;
    std::uint64_t total = 0;
    for (const SourceFile& f : files) {
        names.push_back(f.name);
        total += f.size;
    }
    pack::ArchiveWriter writer;
    if (!writer.open(out, names, error)) return fail(error);
    Progress progress(files.size(), total);
    std::vector<std::uint8_t> data;
    std::uint64_t done_bytes = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].size > 0xFFFFFFFFu) return fail(files[i].host_path + " is larger than 4 GiB, the limit of the format");
        if (!read_whole(files[i].host_path, files[i].size, data, error) ||
            !writer.add(data, options.entry, error)) {
            return fail(error);
        }
        done_bytes += files[i].size;
        progress.step(i + 1, done_bytes);
    }
    if (!writer.finish(error)) return fail(error);
    std::size_t deflated = 0;
    // The bool comparison adds 1 for each deflated entry and 0 for the others.
    for (const auto& e : writer.entries()) deflated += e.compression == pack::compression_deflated;
    std::printf("nvpack: wrote %s: %zu entries (%zu deflated), repair data %s\n", out.c_str(),
                files.size(), deflated, options.entry.repair ? "on" : "off");
    return 0;
}

// The pack is always written in the game folder itself, never in pac/. An explicit --slot is used
// as given, after the range check.
int update_archive(const std::string& game_folder, const std::string& folder, const CreateOptions& options) {
    std::string root = game_folder;
    if (root.empty() || root.back() != '/') root += '/';
    struct stat st{};
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return fail("cannot open the game folder " + game_folder);
    }
    // The engine opens update packs in slot order, the last one winning: take the slot after
    // the highest one in use, in the game folder or its "pac" folder.
    int slot = options.slot;
    if (slot == 0) {
        int highest = 0;
        // Both the game folder and pac/ count. For example, update1.vpf in the folder and
        // update3.vpf in pac/ give highest 3 and slot 4; an unused slot below the highest is not
        // filled.
        for (const std::string sub : {"", "pac/"}) {
            for (int s = 1; s <= pack::update_slots; ++s) {
                const std::string name = "update" + std::to_string(s) + ".vpf";
                if (::access((root + sub + name).c_str(), F_OK) == 0) highest = std::max(highest, s);
            }
        }
        if (highest == pack::update_slots) {
            return fail("all nine update slots are in use (update1.vpf .. update9.vpf); give --slot N to replace one");
        }
        slot = highest + 1;
    }
    if (slot < 1 || slot > pack::update_slots) return fail("the update slot must be 1 to 9");
    const std::string out = root + "update" + std::to_string(slot) + ".vpf";
    return create_archive(out, folder, options);
}

}  // namespace nv::nvpack
