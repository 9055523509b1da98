/*
 * Turns the parts of a thread context that say where it is running into text and restores them:
 * the block, call and loop stacks, the first message position, the program counter and the current
 * script's name. LetterWriter writes each number as lowercase letters 'a'..'p', one per four-bit
 * nibble with the most significant first. LetterReader reads them back in the same order and flags
 * a short or bad text instead of stopping. read_thread_snapshot decodes everything into
 * SnapshotFields, checks the depths and looks the script name up. It switches the thread's script
 * and copies the fields in only after all of these succeed.
 */
#include "script/thread_snapshot.h"

#include <algorithm>

#include "engine/engine.h"
#include "script/interpreter.h"
#include "script/vm_state.h"

namespace nv {

namespace {

constexpr char snapshot_header[8] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr int thread_start_opcode = 77;

// The text begins with the header bytes. byte() appends two letters and u32() eight, so the value
// 0x1F written as a byte is "bp".
class LetterWriter {
public:
    void byte(std::uint32_t v) { put(v, 2); }
    void u32(std::uint32_t v) { put(v, 8); }
    std::string text = std::string(snapshot_header, sizeof snapshot_header);

private:
    void put(std::uint32_t v, int nibbles) {
        for (int i = nibbles - 1; i >= 0; --i) text.push_back(static_cast<char>('a' + ((v >> (4 * i)) & 0xF)));
    }
};

// Once ok_ turns false it stays false. Later reads still advance and return values, so the caller
// can check ok() once after the last read.
class LetterReader {
public:
    explicit LetterReader(std::string_view text) : text_(text) {}
    std::uint32_t byte() { return get(2); }
    std::uint32_t u32() { return get(8); }
    std::string_view raw(std::size_t n) {
        // Compared against the remaining length rather than pos_ + n, so a huge length read from
        // the text cannot overflow the sum. The subtraction cannot underflow because get() never
        // moves pos_ past the end, and the caller has already checked that the text is at least as
        // long as the header.
        if (n > text_.size() - pos_) {
            ok_ = false;
            return {};
        }
        pos_ += n;
        return text_.substr(pos_ - n, n);
    }
    bool ok() const { return ok_; }
    // Only moves past the header; read_thread_snapshot compares the header bytes itself.
    void skip_header() { pos_ = sizeof snapshot_header; }

private:
    std::uint32_t get(int nibbles) {
        std::uint32_t v = 0;
        for (int i = 0; i < nibbles; ++i) {
            if (pos_ >= text_.size()) {
                ok_ = false;
                return 0;
            }
            // A character outside 'a'..'p' marks the text bad, but its low four bits are still
            // shifted in.
            const int n = text_[pos_++] - 'a';
            if (n < 0 || n > 15) ok_ = false;
            v = (v << 4) | static_cast<std::uint32_t>(n & 0xF);
        }
        return v;
    }
    std::string_view text_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// The part of a thread context a snapshot carries, decoded before anything is applied.
struct SnapshotFields {
    std::int8_t block_depth = 0;
    std::array<BlockLevel, max_nesting> blocks{};
    std::int8_t call_depth = 0;
    std::array<CallLevel, max_nesting> calls{};
    std::int8_t loop_depth = 0;
    std::array<LoopLevel, max_nesting> loops{};
    // Only element 0 of the thread's two message positions is carried.
    std::int32_t message_position = 0;
    std::int32_t program_counter = 0;
};

// ASCII-only case folding: bytes outside A..Z must match exactly. The four-iterator std::equal
// also requires equal lengths.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

// The field order here must match read_thread_snapshot exactly. Each depth is one byte, and signed
// fields are written as their 32-bit two's-complement pattern. A loop counter or limit keeps only
// its low 32 bits, which the reader sign-extends back.
std::string write_thread_snapshot(Engine& e, const ThreadContext& t) {
    LetterWriter w;
    w.byte(static_cast<std::uint8_t>(t.block_depth));
    for (int i = 0; i < t.block_depth; ++i) {
        const BlockLevel& b = t.blocks[static_cast<std::size_t>(i)];
        w.byte(b.saved_loop_depth);
        w.u32(static_cast<std::uint32_t>(b.head));
        w.u32(static_cast<std::uint32_t>(b.end_target));
    }
    // A reserved byte, which the reader reads and ignores.
    w.byte(0);  // reserved
    w.byte(static_cast<std::uint8_t>(t.call_depth));
    for (int i = 0; i < t.call_depth; ++i) {
        const CallLevel& c = t.calls[static_cast<std::size_t>(i)];
        w.byte(c.saved_block_depth);
        w.byte(c.saved_loop_depth);
        w.u32(static_cast<std::uint32_t>(c.return_command));
        w.u32(c.return_script);
    }
    w.byte(static_cast<std::uint8_t>(t.loop_depth));
    for (int i = 0; i < t.loop_depth; ++i) {
        const LoopLevel& l = t.loops[static_cast<std::size_t>(i)];
        w.byte(l.saved_block_depth);
        w.u32(static_cast<std::uint32_t>(l.head));
        w.u32(static_cast<std::uint32_t>(l.end_target));
        w.u32(static_cast<std::uint32_t>(l.counter));
        w.u32(static_cast<std::uint32_t>(l.limit));
    }
    w.byte(0);
    w.u32(static_cast<std::uint32_t>(t.message_position[0]));
    w.u32(static_cast<std::uint32_t>(t.program_counter));
    const auto& names = script_state(e).program.script_names;
    // A script number outside the name list writes a zero-length name.
    const std::string name = t.script >= 0 && static_cast<std::size_t>(t.script) < names.size()
                                 ? names[static_cast<std::size_t>(t.script)]
                                 : std::string();
    // The length is written as eight letters, then the name follows as raw bytes without letter
    // encoding, which is why the reader takes it with raw().
    w.u32(static_cast<std::uint32_t>(name.size()));
    w.text += name;
    return w.text;
}

int read_thread_snapshot(Engine& e, ThreadContext& t, std::string_view text) {
    const auto malformed = [] {
        report_error_at_plain(900000, true);
        return -1;
    };
    // The header is compared byte for byte before any letter is decoded.
    if (text.size() < sizeof snapshot_header ||
        !std::equal(snapshot_header, snapshot_header + sizeof snapshot_header, text.begin())) {
        return malformed();
    }
    LetterReader r(text);
    r.skip_header();
    SnapshotFields s;  // applied only when the whole text decoded
    const auto depth = [&r]() { return static_cast<int>(r.byte()); };
    // The depth is one byte (0..255) cast to int8, so 200 becomes -56 and fails the check, while
    // 64..127 fail as too deep. Only 0..63 pass.
    s.block_depth = static_cast<std::int8_t>(depth());
    if (s.block_depth < 0 || s.block_depth >= max_nesting) return malformed();
    // Reads inside these loops are not checked one by one. A short or bad text leaves ok() false,
    // which is caught before anything is applied.
    for (int i = 0; i < s.block_depth; ++i) {
        BlockLevel& b = s.blocks[static_cast<std::size_t>(i)];
        b.saved_loop_depth = static_cast<std::uint8_t>(r.byte());
        b.head = static_cast<std::int32_t>(r.u32());
        b.end_target = static_cast<std::int32_t>(r.u32());
    }
    r.byte();  // reserved
    s.call_depth = static_cast<std::int8_t>(depth());
    if (s.call_depth < 0 || s.call_depth >= max_nesting) return malformed();
    for (int i = 0; i < s.call_depth; ++i) {
        CallLevel& c = s.calls[static_cast<std::size_t>(i)];
        c.saved_block_depth = static_cast<std::uint8_t>(r.byte());
        c.saved_loop_depth = static_cast<std::uint8_t>(r.byte());
        c.return_command = static_cast<std::int32_t>(r.u32());
        c.return_script = static_cast<std::uint16_t>(r.u32());
    }
    s.loop_depth = static_cast<std::int8_t>(depth());
    if (s.loop_depth < 0 || s.loop_depth >= max_nesting) return malformed();
    for (int i = 0; i < s.loop_depth; ++i) {
        LoopLevel& l = s.loops[static_cast<std::size_t>(i)];
        l.saved_block_depth = static_cast<std::uint8_t>(r.byte());
        l.head = static_cast<std::int32_t>(r.u32());
        l.end_target = static_cast<std::int32_t>(r.u32());
        // These go back through int32, so a written pattern 0xFFFFFFFF returns as -1.
        l.counter = static_cast<std::int32_t>(r.u32());
        l.limit = static_cast<std::int32_t>(r.u32());
    }
    r.byte();  // reserved
    // Saved depths are checked only after all three stacks are read. Each must be below
    // max_nesting, the size of each stack.
    const auto depth_ok = [](std::uint8_t d) { return d < max_nesting; };
    for (int i = 0; i < s.block_depth; ++i) {
        if (!depth_ok(s.blocks[static_cast<std::size_t>(i)].saved_loop_depth)) return malformed();
    }
    for (int i = 0; i < s.call_depth; ++i) {
        const CallLevel& c = s.calls[static_cast<std::size_t>(i)];
        if (!depth_ok(c.saved_block_depth) || !depth_ok(c.saved_loop_depth)) return malformed();
    }
    for (int i = 0; i < s.loop_depth; ++i) {
        if (!depth_ok(s.loops[static_cast<std::size_t>(i)].saved_block_depth)) return malformed();
    }
    s.message_position = static_cast<std::int32_t>(r.u32());
    s.program_counter = static_cast<std::int32_t>(r.u32());
    const std::uint32_t name_length = r.u32();
    // raw() rejects a length that runs past the end of the text. Anything after the name is not
    // read.
    const std::string_view name = r.raw(name_length);
    if (!r.ok()) return malformed();

    const auto& names = script_state(e).program.script_names;
    int script = -1;
    // The first case-insensitive match wins, so of two names differing only in case, the
    // lower-numbered script is taken.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (same_ignoring_case(names[i], name)) {
            script = static_cast<int>(i);
            break;
        }
    }
    if (script < 0) {
        report_error_at(102130, true, script_state(e).program.command_name(thread_start_opcode), name);
        return -1;
    }
    // If the switch fails, the decoded stacks and counter are not copied. program_counter is
    // assigned after the switch, so the snapshot's value is what the field holds afterwards.
    if (switch_script(e, t, script) != 0) return -1;
    t.block_depth = s.block_depth;
    t.blocks = s.blocks;
    t.call_depth = s.call_depth;
    t.calls = s.calls;
    t.loop_depth = s.loop_depth;
    t.loops = s.loops;
    t.message_position[0] = s.message_position;
    t.program_counter = s.program_counter;
    return 0;
}

}  // namespace nv
