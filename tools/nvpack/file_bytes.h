// Whole files in and out, for the commands that handle files as one block of bytes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nv::nvpack {

// The whole content of a file; false when it cannot be read.
bool read_file_bytes(const std::string& path, std::vector<std::uint8_t>& bytes);

// Writes `bytes` as the file `path` with permissions `mode`; false when it cannot be written
// (a partly written file is removed).
bool write_file_bytes(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode = 0644);

}  // namespace nv::nvpack
