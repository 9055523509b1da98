// Inflating pack entries: the whole-buffer inflater gives what zlib's stream gives, byte for byte
// and outcome for outcome, on honest entries and on every kind of damage.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "storage/pack_inflate.h"

namespace nv::pack {
namespace {

// Deflates with zlib's compress2, which writes a zlib stream (header, deflate blocks, Adler-32
// check value); the buffer starts at compressBound, the most compress2 can need, and is then cut
// to the length it reports.
std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& data) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(length);
    compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION);
    out.resize(length);
    return out;
}

// Fills the buffer from a linear congruential sequence seeded with 7, so the bytes are the same on
// every run. Only the nine letters 'a' to 'i' appear, which deflate well but not trivially.
std::vector<std::uint8_t> text_like(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    std::uint32_t x = 7;
    for (std::uint8_t& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>('a' + ((x >> 16) % 9));
    }
    return data;
}

TEST(PackInflate, GivesWhatZlibGivesOnHonestAndDamagedEntries) {
    const std::vector<std::uint8_t> text = text_like(300000);
    const std::vector<std::uint8_t> zeros(2000000, 0);  // a ratio far past the first buffer
    // Declared sizes are 32-bit, so the sample sizes are cast once here.
    const auto size = [](const std::vector<std::uint8_t>& v) { return static_cast<std::uint32_t>(v.size()); };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::uint32_t declared;
        InflateResult expected;
    };
    // The declared size works as a bound: text of 300000 bytes declared as 300100 still ends with
    // all 300000 bytes, while declared as 299999 it gives too_large.
    const Case cases[] = {
        {"text", text, [](auto&) {}, size(text), InflateResult::ended},
        {"zeros", zeros, [](auto&) {}, size(zeros), InflateResult::ended},
        {"empty", {}, [](auto&) {}, 0, InflateResult::ended},
        {"declared larger", text, [](auto&) {}, size(text) + 100, InflateResult::ended},
        {"declared smaller", text, [](auto&) {}, size(text) - 1, InflateResult::too_large},
        {"zeros declared smaller", zeros, [](auto&) {}, size(zeros) / 2, InflateResult::too_large},
        {"trailing bytes", text, [](auto& s) { s.insert(s.end(), {1, 2, 3}); }, size(text), InflateResult::ended},
        {"cut short", text, [](auto& s) { s.resize(s.size() / 2); }, size(text), InflateResult::damaged},
        {"check value wrong", text, [](auto& s) { s.back() ^= 0x55; }, size(text), InflateResult::damaged},
        {"header wrong", text, [](auto& s) { s[0] = 0x79; }, size(text), InflateResult::damaged},
        {"block type wrong", text, [](auto& s) { s[2] |= 0x06; }, size(text), InflateResult::damaged},
        {"nothing stored", text, [](auto& s) { s.clear(); }, size(text), InflateResult::damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> stored = deflated(c.data);
        c.damage(stored);
        std::vector<std::uint8_t> reference, out;
        // The zlib reference is checked against the table before the inflater is checked against
        // the reference, so a case whose damage zlib does not see as its label says fails by
        // itself.
        const InflateResult expected = inflate_entry_with_zlib(stored, c.declared, reference);
        const InflateResult got = inflate_entry(stored, c.declared, out);
        EXPECT_EQ(expected, c.expected);
        EXPECT_EQ(got, expected);
        // Bytes are compared only when inflation ends; for any other outcome, what was written to
        // the outputs is not checked.
        if (expected == InflateResult::ended) {
            EXPECT_EQ(out, reference);
            EXPECT_EQ(out, c.data);
        }
    }
}

}  // namespace
}  // namespace nv::pack
