/*
 * Reads and writes whole files as byte vectors through binary streams, and removes an output file
 * whose writing failed.
 */
#include "file_bytes.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace nv::nvpack {

bool read_file_bytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The iterators read until the end of the file, so an empty file gives an empty vector and
    // success; reaching the end is not an error, and only the stream's bad state counts as a
    // failed read.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool write_file_bytes(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The state is checked after close so that a failure while flushing the last bytes also
    // counts, not only a failed write call.
    if (!out) {
        std::remove(path.c_str());
        return false;
    }
    // The permissions are set only on a file that was written whole, and a failed chmod is
    // reported as a failure too.
    return ::chmod(path.c_str(), mode) == 0;
}

}  // namespace nv::nvpack
