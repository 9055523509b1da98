// Damaged compiled files: each kind of file, cut, with sizes or counts that disagree with its
// bytes, stops the start (or the first use of a script) with its own error number, and the
// message names the file. The files come from compiling a tiny project; each case damages one.
#include <gtest/gtest.h>

#include <functional>

#include "engine/subsystems.h"
#include "script/compiled_file.h"
#include "storage/pack_format.h"
#include "support/script_run.h"

namespace nv {
namespace {

using test::ScriptRun;

// Script 0 calls into script 1, so that body is read on first use rather than at the start.
const std::string main_source =
    "global int reached, returned\n"
    "*SYSTEM_START\n"
    "call *helper\n"
    "returned = 1\n"
    "end_engine\n";
const std::string helper_source =
    "*helper\n"
    "reached = 1\n"
    "return\n";

using Damage = std::function<void(std::vector<std::uint8_t>&)>;

// Resizes to the smaller of size and the current length, so a file already shorter than size is
// left as it is rather than padded with zeros; cut_to(12) on the variable count file keeps its
// first 12 bytes.
Damage cut_to(std::size_t size) {
    return [size](std::vector<std::uint8_t>& f) { f.resize(std::min(size, f.size())); };
}
// Needs a non-empty file, since pop_back on an empty vector is undefined; it removes exactly one
// byte, the smallest cut a reader must still notice.
Damage cut_last_byte() {
    return [](std::vector<std::uint8_t>& f) { f.pop_back(); };
}
// Integer division rounds down, so a 101-byte file keeps 50 bytes.
Damage cut_in_half() {
    return [](std::vector<std::uint8_t>& f) { f.resize(f.size() / 2); };
}
// Adds one zero byte at the end, which only a reader that checks the total length against the
// contents can reject.
Damage append_byte() {
    return [](std::vector<std::uint8_t>& f) { f.push_back(0); };
}
// The delta is converted to uint32 before the add, so a negative delta wraps modulo 2^32 and acts
// as a subtraction: a count of 5 with delta -1 becomes 4. Bytes at through at+3 must lie inside
// the file.
Damage add_u32(std::size_t at, std::int32_t delta) {
    return [at, delta](std::vector<std::uint8_t>& f) {
        pack::put_u32(&f[at], pack::read_u32(&f[at]) + static_cast<std::uint32_t>(delta));
    };
}
// Reads the field little-endian (f[at] low, f[at+1] high), adds the delta and keeps the low 16
// bits. For example, 0x0003 plus 0x7000 gives 0x7003, and 0 plus -1 gives 0xFFFF. The result is
// written back in the same byte order.
Damage add_u16(std::size_t at, std::int32_t delta) {
    return [at, delta](std::vector<std::uint8_t>& f) {
        const auto v = static_cast<std::uint16_t>((f[at] | (f[at + 1] << 8)) + delta);
        f[at] = static_cast<std::uint8_t>(v);
        f[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
}
Damage set_u32(std::size_t at, std::uint32_t value) {
    return [at, value](std::vector<std::uint8_t>& f) { pack::put_u32(&f[at], value); };
}
Damage set_u8(std::size_t at, std::uint8_t value) {
    return [at, value](std::vector<std::uint8_t>& f) { f[at] = value; };
}
// An empty Damage makes the edit in run_damaged return false for the chosen file. The table uses
// this for its "missing" case, which expects 104060.
const Damage remove_file = nullptr;

// A default Outcome, with failed false and number 0, stands for a run in which no fatal error was
// reported.
struct Outcome {
    bool failed = false;
    std::uint32_t number = 0;
    std::string message;  // UTF-8
};

// Compiles the project, damages `file` and runs it; the compiled configuration, which the start
// reads before the program, is read after the run.
Outcome run_damaged(std::string_view file, const Damage& damage) {
    // Returns true for every other file, so they pass through unchanged. Only the file whose name
    // equals file is damaged. It captures file and damage by reference and is used only by the
    // ScriptRun below.
    const ScriptRun::CompiledFileEdit edit = [&](const std::string& name, std::vector<std::uint8_t>& data) {
        if (name != file) return true;
        if (!damage) return false;
        damage(data);
        return true;
    };
    // Once the constructor returns, the compile and the run are over. The lines below only read
    // their results.
    ScriptRun run(main_source, edit, 10, {helper_source});
    // EXPECT is used here rather than ASSERT because gtest's ASSERT macros can only be used in
    // functions that return void, and this one returns an Outcome.
    EXPECT_TRUE(run.compiled()) << run.compile_error();
    if (file == compiled_names::configuration) read_compiled_configuration(run.engine());
    // With no fatal error, the default Outcome is returned, so the caller's
    // EXPECT_TRUE(outcome.failed) reports the case as undetected.
    if (!run.engine().errors.fatal_reported) return {};
    return {true, run.error_number(), run.error()};
}

// Offsets inside the files: every file starts with the 8-byte common header.
constexpr std::size_t count_at = 8;
namespace body {
// These are 32-bit fields (they are damaged with add_u32 and set_u32), spaced 4 bytes apart after
// the common header. The command count sits at the same offset as count_at.
constexpr std::size_t command_count = 8, command_size = 12, argument_size = 16, expression_size = 20, line_size = 24;
}
namespace script_list {
// The count is at 8, so the first entry begins at 12 with its number, followed by its name length
// at 16.
constexpr std::size_t first_number = 12, first_name_length = 16;
}
namespace declarations {
// Here the count is 16 bits (damaged with add_u16). The first number is 16 bits at the odd offset
// 13, and the first type is a single byte at 15.
constexpr std::size_t count = 8, first_number = 13, first_type = 15;
}

// This is the baseline for the table below. The edit keeps every file, both scripts run to the
// end, and the configuration reads with result 0, so each failure in the next test comes from its
// damage alone.
TEST(DamagedCompiledFiles, TheProjectRunsWhenNothingIsDamaged) {
    ScriptRun run(main_source, [](const std::string&, std::vector<std::uint8_t>&) { return true; }, 10, {helper_source});
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("reached"), 1);
    EXPECT_EQ(run.integer("returned"), 1);
    EXPECT_EQ(read_compiled_configuration(run.engine()), 0);
}

TEST(DamagedCompiledFiles, EachFileGetsItsErrorNumberAndIsNamed) {
    const std::string first_body = script_body_name(0);
    const std::string called_body = script_body_name(1);
    struct Case {
        const char* what;
        std::string file;
        Damage damage;
        std::uint32_t error;
        std::string named;  // the file the message names; empty: the damaged file
    };
    // Most damage yields 104010. The variable count file's own length and version checks yield
    // 105000, an out-of-range script number yields 901030, and a missing body yields 104060. With
    // a variable count of 999, below the declared variables, the case expects 900070 in a message
    // that names the declarations file instead of the damaged one.
    const Case cases[] = {
        {"error texts cut", std::string(compiled_names::error_texts), cut_in_half(), 104010, ""},
        {"error texts: count past the entries", std::string(compiled_names::error_texts), add_u32(count_at, 1), 104010, ""},
        {"error texts: count short of the entries", std::string(compiled_names::error_texts), add_u32(count_at, -1), 104010, ""},

        {"commands: input map cut", std::string(compiled_names::commands), cut_last_byte(), 104010, ""},
        {"commands cut in the definitions", std::string(compiled_names::commands), cut_in_half(), 104010, ""},
        {"commands: count past the definitions", std::string(compiled_names::commands), add_u32(count_at, 1), 104010, ""},
        {"commands: count short of the definitions", std::string(compiled_names::commands), add_u32(count_at, -1), 104010, ""},

        {"variable count cut", std::string(compiled_names::variable_count), cut_to(12), 105000, ""},
        {"variable count with a byte more", std::string(compiled_names::variable_count), append_byte(), 105000, ""},
        {"variable count of another version", std::string(compiled_names::variable_count), set_u32(4, 465), 105000, ""},
        {"variable count past any variable number", std::string(compiled_names::variable_count), set_u32(count_at, 0x00FFFFFF),
         104010, ""},
        {"variable count below the declared variables", std::string(compiled_names::variable_count), set_u32(count_at, 999),
         900070, std::string(compiled_names::variables)},

        {"script list cut", std::string(compiled_names::script_list), cut_last_byte(), 104010, ""},
        {"script list: count past the entries", std::string(compiled_names::script_list), add_u32(count_at, 1), 104010, ""},
        {"script list: count short of the entries", std::string(compiled_names::script_list), add_u32(count_at, -1), 104010, ""},
        {"script list: name past the end", std::string(compiled_names::script_list), add_u32(script_list::first_name_length, 1000),
         104010, ""},
        {"script list: number not below the count", std::string(compiled_names::script_list), set_u32(script_list::first_number, 2),
         901030, ""},

        {"declarations cut", std::string(compiled_names::variables), cut_last_byte(), 104010, ""},
        {"declarations: count past the declarations", std::string(compiled_names::variables), add_u16(declarations::count, 1),
         104010, ""},
        {"declarations: count short of the declarations", std::string(compiled_names::variables), add_u16(declarations::count, -1),
         104010, ""},
        {"declarations: unknown type", std::string(compiled_names::variables), set_u8(declarations::first_type, 7), 104010, ""},
        {"declarations: variable number past the count", std::string(compiled_names::variables),
         add_u16(declarations::first_number, 0x7000), 900070, ""},

        {"labels cut", std::string(compiled_names::labels), cut_last_byte(), 104010, ""},
        {"labels cut in the bucket index", std::string(compiled_names::labels), cut_to(100), 104010, ""},
        {"labels: count past the labels", std::string(compiled_names::labels), add_u32(count_at, 1), 104010, ""},
        {"labels: count short of the labels", std::string(compiled_names::labels), add_u32(count_at, -1), 104010, ""},

        {"first body cut", first_body, cut_last_byte(), 104010, ""},
        {"first body cut in the header", first_body, cut_to(20), 104010, ""},
        {"called body cut", called_body, cut_last_byte(), 104010, ""},
        {"called body: command count past the regions", called_body, add_u32(body::command_count, 1), 104010, ""},
        {"called body: command count short of the regions", called_body, add_u32(body::command_count, -1), 104010, ""},
        {"called body: command region size", called_body, add_u32(body::command_size, 4), 104010, ""},
        {"called body: argument region past the end", called_body, add_u32(body::argument_size, 12), 104010, ""},
        {"called body: expression region short", called_body, add_u32(body::expression_size, -1), 104010, ""},
        {"called body: no line region", called_body, set_u32(body::line_size, 0), 104010, ""},
        {"called body with a byte more", called_body, append_byte(), 104010, ""},
        {"called body missing", called_body, remove_file, 104060, ""},

        {"configuration cut before the title", std::string(compiled_names::configuration), cut_to(60), 104010, ""},
        {"configuration: title past the end", std::string(compiled_names::configuration), add_u16(64, 1), 104010, ""},
        {"configuration with a byte more", std::string(compiled_names::configuration), append_byte(), 104010, ""},
    };
    // Each case compiles a fresh project, so the damage from one case never reaches the next.
    for (const Case& c : cases) {
        // SCOPED_TRACE adds c.what to any failure inside this iteration, which identifies the
        // failing case in the shared loop.
        SCOPED_TRACE(c.what);
        const Outcome outcome = run_damaged(c.file, c.damage);
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.number, c.error);
        // An empty named means the message must name the damaged file itself; only the variable
        // count case names another file.
        const std::string& named = c.named.empty() ? c.file : c.named;
        // This only checks that the file name appears somewhere in the message as a substring.
        EXPECT_NE(outcome.message.find(named), std::string::npos) << outcome.message;
    }
}

}  // namespace
}  // namespace nv
