#include "storage/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "engine/engine.h"

namespace nv {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The host path of a data name: "\" separators become "/", relative to the current folder.
std::string loose_path(std::string_view name) {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

int read_loose(FileRequest& request, std::string_view name, bool report_errors) {
    const int fd = ::open(request.loose_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (report_errors) report_error(104010, true, name);
        return read_failed;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || st.st_size < 0 || st.st_size > 0x7FFFFFFF) {
        ::close(fd);
        return read_failed;
    }
    request.data.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < request.data.size()) {
        const ssize_t n = ::read(fd, request.data.data() + done, request.data.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done != request.data.size()) {
        request.data.clear();
        return read_failed;
    }
    return read_ok;
}

}  // namespace

bool ends_with(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           same_ignoring_case(name.substr(name.size() - suffix.size()), suffix);
}

int find_memory_file(FileRequest& request, std::string_view name) {
    const Engine& e = current_engine();
    for (int g = 0; g < memory_file_groups; ++g) {
        const auto& group = e.storage.memory_files[static_cast<std::size_t>(g)];
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (same_ignoring_case(group[i].name, name)) {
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
        if (same_ignoring_case(e.storage.handed_files[i].name, name)) {
            request.source = FileSource::handed;
            request.handed_index = static_cast<int>(i);
            return static_cast<int>(FileSource::handed);
        }
    }
    return 0;
}

int find_loose_file(FileRequest& request, std::string_view name) {
    const std::string path = loose_path(name);
    if (::access(path.c_str(), R_OK) != 0) return 0;
    request.source = FileSource::loose;
    request.loose_path = path;
    return static_cast<int>(FileSource::loose);
}

int find_pack_entry(FileRequest&, std::string_view) { return 0; }

int read_data_file(FileRequest& request, std::string_view name, bool report_errors, bool locate) {
    Engine& e = current_engine();
    if (locate) {
        request.source = FileSource::none;
        request.file_type = FileType::unknown;
        if (find_memory_file(request, name) == 0 && find_handed_file(request, name) == 0) {
            int pack = 0;
            if (e.process.embedded_mode) {
                pack = find_pack_entry(request, name);
                if (pack == 0) find_loose_file(request, name);
            } else if (find_loose_file(request, name) == 0) {
                pack = find_pack_entry(request, name);
            }
            if (pack == -2) {
                if (report_errors) report_error(901040, true, name);
                return read_not_found;
            }
        }
        if (request.source == FileSource::none) {
            if (report_errors) report_error(104060, true, name);
            return read_not_found;
        }
    }
    request.data.clear();
    switch (request.source) {
    case FileSource::memory:
        request.data = e.storage.memory_files[static_cast<std::size_t>(request.memory_group)]
                           [static_cast<std::size_t>(request.memory_index)].data;
        return read_ok;
    case FileSource::handed:
        request.data = e.storage.handed_files[static_cast<std::size_t>(request.handed_index)].data;
        return read_ok;
    case FileSource::loose:
        return read_loose(request, name, report_errors);
    default:
        return read_failed;
    }
}

}  // namespace nv
