// Data files, labels, argument range checks.
#include <gtest/gtest.h>

#include "script/arguments.h"
#include "script/data_file_scan.h"
#include "script/vm_state.h"
#include "support/script_run.h"

namespace nv {
namespace {

using test::ScriptRun;

// Views the bytes as unsigned and collects each field the scanner reports, in order.
std::vector<std::string> fields(const std::string& bytes, std::int64_t line, bool skip_blanks) {
    std::vector<std::string> out;
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    scan_data_fields(data, line, skip_blanks, [&](std::string_view f) { out.emplace_back(f); });
    return out;
}

TEST(DataFileScan, FieldsLinesAndQuotes) {
    EXPECT_EQ(fields("a,b\r\nc\r\n", 0, true), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(fields("a,b\r\nc\r\n", 2, true), (std::vector<std::string>{"c"}));
    // Spaces after commas are dropped, and a quoted field keeps its quotes and the comma inside
    // them.
    EXPECT_EQ(fields("x, \"a,b\", y\r\n", 0, true), (std::vector<std::string>{"x", "\"a,b\"", "y"}));
    // A final line with no CRLF is still scanned, giving three fields.
    EXPECT_EQ(fields("x, \"a,b\", y", 0, false).size(), 3u);
    EXPECT_EQ(fields("a,\r\n\r\n  \r\nb", 0, false), (std::vector<std::string>{"a", "", "b"}))
        << "a trailing comma ends with an empty field; blank lines hold none";
    // The six bytes hold two lines; the last one counts without a line end.
    EXPECT_EQ(count_data_lines(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("a,b\r\nc"), 6)), 2);
}

TEST(DataFileScan, CommandsReadThroughTheFileLayer) {
    // The C++ escapes leave data\\list.csv in the script text, which the script reads as
    // data\list.csv. The later commands open data/list.csv, so the file layer finds the same file
    // with either separator.
    ScriptRun run(
        "global str f[4]\nglobal int lines, all_fields, line2\n"
        "*SYSTEM_START\n"
        "file_to_vars \"data\\\\list.csv\", dest=f\n"
        "file_count \"data/list.csv\", 1, dest=lines\n"
        "file_count \"data/list.csv\", fields=1, dest=all_fields\n"
        "file_count \"data/list.csv\", 2, fields=1, dest=line2\n"
        "end_engine\n",
        5, {}, {{"data\\list.csv", "a,b\r\nc"}});
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    // file_to_vars fills consecutive elements across lines, so the three fields land in f[0] to
    // f[2] and f[3] stays unset.
    EXPECT_EQ(run.text("f", 0), "a");
    EXPECT_EQ(run.text("f", 1), "b");
    EXPECT_EQ(run.text("f", 2), "c");
    EXPECT_EQ(run.integer("lines"), 2);
    EXPECT_EQ(run.integer("all_fields"), 3);
    EXPECT_EQ(run.integer("line2"), 1);
}

TEST(LabelRun, ExistsAndMissingLabels) {
    ScriptRun run(
        "global int yes, no\nglobal str name = \"*there\"\n"
        "*SYSTEM_START\n"
        "label_exists *there, yes, store=1\n"
        "label_exists \"nowhere\", no, store=1\n"
        "end_engine\n"
        "*there\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("yes"), 1);
    EXPECT_EQ(run.integer("no"), 0);

    // The label name comes from a variable, so compiling succeeds and the missing label fails only
    // at run time, with 108180.
    ScriptRun missing("global str where = \"nowhere\"\n*SYSTEM_START\njump where\n");
    ASSERT_TRUE(missing.compiled()) << missing.compile_error();
    EXPECT_TRUE(missing.failed());
    EXPECT_EQ(missing.error_number(), 108180u);
}

TEST(ArgumentChecks, EdgesOfTheCheckKinds) {
    test::TestEngine t;
    // Each CommandInfo gives a command name and its parameters; one command with parameter p lets
    // check_argument name what it checks.
    t.engine().errors.shown = true;
    Program& p = script_state(t.engine()).program;
    p.commands.resize(1);
    p.commands[0] = CommandInfo{"cmd", {{"p", 0, 0}}};
    // Kind 25 is bounded by this width: 639 passes and 640 fails.
    t.engine().windows[0].screen_width = 640;
    struct Case {
        int kind;
        std::int64_t value;
        std::uint32_t error;  // 0: accepted
    };
    // The cases cover these ranges. Kind 1 is at least 0, kind 2 at least 1, and kind 3 is 0 or 1.
    // Kind 22 is at least 128. Kind 23 runs from -1 to 16777215. Kind 27 runs from 0 to 3, with
    // one error below and another above.
    const Case cases[] = {
        {1, 0, 0},          {1, -1, 101010},   {2, 1, 0},          {2, 0, 101010},
        {3, 1, 0},          {3, 2, 101000},    {3, -1, 101000},    {22, 128, 0},
        {22, 127, 101000},  {23, -1, 0},       {23, 16777215, 0},  {23, 16777216, 101020},
        {23, -2, 101020},   {24, 0, 0},        {24, -1, 101030},   {25, 639, 0},
        {25, 640, 101000},  {27, 0, 0},        {27, 3, 0},         {27, 4, 101210},
        {27, -1, 101220},
    };
    for (const Case& c : cases) {
        // Cleared before each case, so an accepted value must leave 0 and no earlier error carries
        // over.
        t.engine().errors.last_number = 0;
        const int r = check_argument(t.engine(), 0, 0, c.kind, c.value);
        EXPECT_EQ(r, c.error == 0 ? 0 : -1) << c.kind << " " << c.value;
        EXPECT_EQ(t.engine().errors.last_number, c.error) << c.kind << " " << c.value;
    }
}

}  // namespace
}  // namespace nv

namespace nv {
namespace {

TEST(InputSwitchesRun, SwitchesTurnInputsOffAndOn) {
    ScriptRun run(
        "*SYSTEM_START\n"
        "input_switches keyboard=0, joystick=1, mouse=0\n"
        "end_engine\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    // keyboard=0 and mouse=0 turn those inputs off, and joystick=1 turns joystick polling on.
    EXPECT_FALSE(run.engine().input.keyboard_enabled);
    EXPECT_TRUE(run.engine().input.joystick_polling);
    EXPECT_FALSE(run.engine().input.mouse_enabled);
}

}  // namespace
}  // namespace nv
