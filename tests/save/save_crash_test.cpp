// A process killed while it writes a save file leaves the previous file readable whole: the new
// file is written beside it and only renamed over it once it is complete.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "save/save_staging.h"
#include "save/save_test_support.h"
#include "save/save_writing.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

// A record large enough that writing it takes a while: two million numbers that do not compress.
save::Record large_record() {
    std::vector<std::int64_t> numbers(2000000);
    std::uint64_t x = 88172645463325252ull;
    for (auto& n : numbers) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        n = static_cast<std::int64_t>(x);
    }
    const std::int32_t dimensions[] = {static_cast<std::int32_t>(numbers.size())};
    std::vector<std::uint8_t> payload;
    save::VariablePayloadWriter w(payload, save::ValueType::integer, dimensions);
    w.integers(numbers);
    w.finish();
    save::Record record;
    const std::span<const std::uint8_t> pieces[] = {payload};
    save::make_record(save::RecordKind::variable, pieces, record);
    return record;
}

int write_round(Engine& e, std::int64_t round, const save::Record& large) {
    e.save.staged[0] = test::integer_record(round);
    e.save.staged[1] = large;
    return save::write_staged(e, "slot.sd", "save\\slot.sd", "save_write");
}

// True while some file in the folder is partly written: neither empty nor half of the record.
bool write_in_progress(const std::string& folder, std::uintmax_t large_size) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::uintmax_t size = entry.file_size(ec);
        if (!ec && size > 0 && size < large_size / 2) return true;
    }
    return false;
}

TEST(SaveCrash, AProcessKilledWhileWritingLeavesThePreviousFileWhole) {
    test::SaveGame game;
    const save::Record large = large_record();
    ASSERT_GT(large.size(), 10000000u);
    ASSERT_EQ(write_round(game.engine(), 0, large), 0);
    const std::string folder = game.root() + "save/";
    const std::string path = folder + "slot.sd";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writes round after round until it is killed.
        test::TestEngine writer;
        writer.engine().process.project_folder = game.root();
        for (std::int64_t round = 1;; ++round) {
            if (write_round(writer.engine(), round, large) != 0) ::_exit(3);
        }
    }

    // Kill it once a write is seen half done.
    bool caught = false;
    int status = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!caught && std::chrono::steady_clock::now() < give_up) {
        caught = write_in_progress(folder, large.size());
        if (caught || ::waitpid(child, &status, WNOHANG) == child) break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(caught) << "no write was seen in progress";

    // The file is the one of a finished round, whole: every block reads back.
    const std::vector<std::uint8_t> file = test::file_bytes(path);
    save::FileHeader header;
    ASSERT_EQ(save::read_file_header(file, header), save::HeaderResult::ok);
    EXPECT_EQ(header.block_count, 2u);
    EXPECT_GE(test::saved_integer(file, 1), 0);
    const std::uint32_t at = test::table_entry(file, 2);
    ASSERT_EQ(file.size(), at + 4 + large.size());
    EXPECT_TRUE(std::equal(large.begin(), large.end(), file.begin() + at + 4));
}

}  // namespace
}  // namespace nv
