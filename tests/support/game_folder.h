// A game folder in a temporary directory with an engine pointed at it, for the storage tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/error_report.h"
#include "engine/subsystems.h"
#include "storage/pack_writer.h"
#include "support/test_engine.h"

namespace nv::test {

class GameFolder {
public:
    GameFolder();
    ~GameFolder();

    Engine& engine() { return test_.engine(); }
    const std::string& root() const { return root_; }

    // Writes `bytes` at `relative` ("/" separators), creating folders on the way.
    void write_file(const std::string& relative, const std::vector<std::uint8_t>& bytes);
    void write_pack(const std::string& relative, const std::vector<pack::EntrySource>& entries);

    // Finds and indexes the archives as start-up does.
    int open_packs();

    // True when the last error report was `number` and showed its text (numbers without a fixed
    // text get their number as text in this folder's engine).
    bool reported(std::uint32_t number);

private:
    TestEngine test_;
    std::string root_;
};

inline constexpr std::uint32_t numbered_errors[] = {105000, 901000, 901020};

inline GameFolder::GameFolder() : root_(make_temp_folder("storage")) {
    engine().process.program_folder = root_;
    engine().process.project_folder = root_;
    for (const std::uint32_t n : numbered_errors) {
        std::string label(1, '#');
        label += std::to_string(n);
        engine().errors.table.push_back({n, label});
    }
}

inline GameFolder::~GameFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

inline void GameFolder::write_file(const std::string& relative, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path path = root_ + relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void GameFolder::write_pack(const std::string& relative, const std::vector<pack::EntrySource>& entries) {
    const std::filesystem::path path = root_ + relative;
    std::filesystem::create_directories(path.parent_path());
    std::string error;
    ASSERT_TRUE(pack::write_archive(path.string(), entries, error)) << error;
}

inline int GameFolder::open_packs() { return open_pack_archives(engine()); }

inline bool GameFolder::reported(std::uint32_t number) {
    const std::string& message = engine().errors.last_message;
    std::string text = error_text(number);
    text = text.substr(0, text.find('%'));
    return engine().quit_request && engine().errors.last_number == number && !message.empty() &&
           message.compare(0, text.size(), text) == 0;
}

inline std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Data that deflates to many blocks without being trivially repetitive.
inline std::vector<std::uint8_t> sample_data(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> data(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Small alphabet: deflates well, yet every block differs.
        data[i] = static_cast<std::uint8_t>('a' + ((x >> 16) % 7));
    }
    return data;
}

}  // namespace nv::test
