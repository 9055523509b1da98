/*
 * Reads a data file whole into a FileRequest. read_data_file either searches the sources itself or
 * uses a source a find_ routine already recorded in the request, then fills request.data from that
 * source. The find_ routines only record where the file is and return its source number, or 0. The
 * copying and most failure reports happen in read_loose, copy_stored and the pack reader. Results
 * are the read_ constants.
 */
#include "storage/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "engine/engine.h"
#include "storage/loose_files.h"
#include "storage/names.h"
#include "storage/pack_archives.h"

namespace nv {

namespace {

// Reads the host path that find_loose_file stored in the request.
int read_loose(FileRequest& request, std::string_view name) {
    const int fd = ::open(request.loose_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        report_error(104010, true, name);
        return read_failed;
    }
    struct stat st{};
    // Sizes that do not fit in 32 bits are rejected, matching the uint32 that FileRequest::size
    // returns.
    if (::fstat(fd, &st) != 0 || st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > 0xFFFFFFFFu) {
        ::close(fd);
        report_error(104010, true, name);
        return read_failed;
    }
    // A file too large for memory throws bad_alloc from resize and is reported as 104030.
    try {
        request.data.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        report_error(104030, true, name);
        return read_failed;
    }
    std::size_t done = 0;
    // read may return fewer bytes than asked, so it loops. A return of 0 (the file shrank) or an
    // error ends the loop early.
    while (done < request.data.size()) {
        const ssize_t n = ::read(fd, request.data.data() + done, request.data.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A short read clears the partial bytes, so the caller never gets a truncated file.
    if (done != request.data.size()) {
        request.data.clear();
        return read_failed;
    }
    return read_ok;
}

// Copies a stored buffer into the request. An allocation failure is reported as 104030, like an
// oversized loose file.
template <class Stored>
int copy_stored(FileRequest& request, const Stored& stored, std::string_view name) {
    try {
        request.data = stored;
    } catch (const std::bad_alloc&) {
        report_error(104030, true, name);
        return read_failed;
    }
    return read_ok;
}

}  // namespace

// ends_with("A.VPF", ".vpf") is true. A suffix longer than the name is false before substr is
// reached.
bool ends_with(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           same_name_ignoring_case(name.substr(name.size() - suffix.size()), suffix);
}

// The groups are searched 0 to 3 and the first match wins. The memory file's own type is copied
// into the request.
int find_memory_file(FileRequest& request, std::string_view name) {
    const Engine& e = current_engine();
    for (int g = 0; g < memory_file_groups; ++g) {
        const auto& group = e.storage.memory_files[static_cast<std::size_t>(g)];
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (same_name_ignoring_case(group[i].name, name)) {
                request.source = FileSource::memory;
                request.file_type = group[i].type;
                request.memory_group = g;
                request.memory_index = static_cast<int>(i);
                return static_cast<int>(FileSource::memory);
            }
        }
    }
    return 0;
}

int find_handed_file(FileRequest& request, std::string_view name) {
    const Engine& e = current_engine();
    for (std::size_t i = 0; i < e.storage.handed_files.size(); ++i) {
        if (same_name_ignoring_case(e.storage.handed_files[i].name, name)) {
            request.source = FileSource::handed;
            request.handed_index = static_cast<int>(i);
            return static_cast<int>(FileSource::handed);
        }
    }
    return 0;
}

int find_loose_file(FileRequest& request, std::string_view name) {
    const Engine& e = current_engine();
    std::string path = resolve_loose_file(e.process.project_folder, name);
    // An empty path from resolve_loose_file means no readable file, so the loose source is not
    // set.
    if (path.empty()) return 0;
    request.source = FileSource::loose;
    request.loose_path = std::move(path);
    return static_cast<int>(FileSource::loose);
}

int read_data_file(FileRequest& request, std::string_view name, bool report_errors, bool locate) {
    Engine& e = current_engine();
    if (locate) {
        request.source = FileSource::none;
        request.file_type = FileType::unknown;
        // Loose files and packs are tried only when no memory or handed file matched. Embedded
        // mode puts packs before loose files.
        if (find_memory_file(request, name) == 0 && find_handed_file(request, name) == 0) {
            if (e.process.embedded_mode) {
                if (find_pack_entry(request, name) == 0) find_loose_file(request, name);
            } else if (find_loose_file(request, name) == 0) {
                find_pack_entry(request, name);
            }
        }
        // A source still none means every search failed.
        if (request.source == FileSource::none) {
            if (report_errors) report_error(104060, true, name);
            return read_not_found;
        }
    }
    // Cleared before every read, so a failed read never leaves the bytes of an earlier one.
    request.data.clear();
    switch (request.source) {
    case FileSource::memory: {
        const auto g = static_cast<std::size_t>(request.memory_group);
        const auto i = static_cast<std::size_t>(request.memory_index);
        // Indices recorded by a lookup are checked against the current lists. Out of range gives
        // read_failed.
        if (g >= e.storage.memory_files.size() || i >= e.storage.memory_files[g].size()) return read_failed;
        return copy_stored(request, e.storage.memory_files[g][i].data, name);
    }
    case FileSource::handed: {
        const auto i = static_cast<std::size_t>(request.handed_index);
        if (i >= e.storage.handed_files.size()) return read_failed;
        return copy_stored(request, e.storage.handed_files[i].data, name);
    }
    case FileSource::loose:
        return read_loose(request, name);
    case FileSource::pack:
        return read_pack_entry(e, request, name);
    // A request without a source, e.g. a new one read without locate, fails here.
    default:
        return read_failed;
    }
}

}  // namespace nv
