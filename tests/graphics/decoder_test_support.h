// Shared pieces of the image decoder tests: an engine whose error reports can be read back by
// number, file and corpus access.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/image_decoders.h"
#include "support/corpus.h"
#include "support/test_engine.h"

namespace nv::test {

// Every error text is "E<number> <first argument>", so a report names its number.
class DecoderTest : public ::testing::Test {
protected:
    DecoderTest() {
        Engine& e = engine_.engine();
        e.errors.shown = true;  // no dialogs
        for (std::uint32_t n : {100010u, 100030u, 100070u, 100080u, 100090u, 100091u, 100092u, 100200u,
                                100210u, 100215u, 100220u, 104030u})
            e.errors.table.push_back({n, "E" + std::to_string(n) + " %s"});
    }

    // The number of the last report since the previous call, or 0.
    std::uint32_t take_error() {
        std::string& m = engine_.engine().errors.last_message;
        std::uint32_t n = 0;
        if (m.size() > 1 && m[0] == 'E') n = static_cast<std::uint32_t>(std::strtoul(m.c_str() + 1, nullptr, 10));
        m.clear();
        return n;
    }

    TestEngine engine_;
};

inline std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir, const std::string& ext) {
    std::vector<std::filesystem::path> out;
    if (!std::filesystem::is_directory(dir)) return out;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ext) out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The pixel at (x, y) as 0xAARRGGBB.
inline std::uint32_t pixel_at(const LayerImage& image, int x, int y) {
    const std::uint8_t* p = image.buffer.row(y) + 4 * x;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace nv::test
