// Writing a presented frame as a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nv::host {

// Writes straight BGRA pixels (rows top-down) as an RGBA PNG. False on failure.
bool write_png(const std::string& path, const std::uint8_t* bgra, int width, int height,
               int stride);

// Reads an RGBA PNG back into BGRA (for tests); false when the file is not a readable PNG.
bool read_png(const std::string& path, std::vector<std::uint8_t>& bgra, int& width, int& height);

}  // namespace nv::host
