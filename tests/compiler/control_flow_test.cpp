// Targets of blocks and loops, call and return parameter ids, and nesting limits.
#include <gtest/gtest.h>

#include "script/command_table.h"
#include "tests/compiler/compile_support.h"

namespace nv {
namespace {

// Compiles one source and maps each command to its arguments: descriptors are stored in one flat
// list, each command's arg_count entries in a row.
struct Listing {
    ScriptBody body;
    // Running sum of arg_count; for argument counts 3, 0 and 2 it holds 0, 3 and 3.
    std::vector<std::size_t> first_desc;  // per command: index of its first descriptor

    explicit Listing(const std::string& source) : body(test::compile_body(source)) {
        std::size_t d = 0;
        for (const CommandRecord& c : body.commands) {
            first_desc.push_back(d);
            d += c.arg_count;
        }
    }
    int opcode(std::size_t c) const { return body.commands.at(c).opcode; }
    // Both lookups use at, so a wrong command or argument index throws instead of reading past the
    // end.
    const ArgDescriptor& arg(std::size_t c, std::size_t k) const { return body.descriptors.at(first_desc.at(c) + k); }
};

// Each elseif and else compiles to block_skip, which lets the branch before it jump past the rest,
// followed by block_else.
TEST(ControlFlow, NestedIfElseifElseTargets) {
    const Listing l(
        "global int x\n"
        "if x == 1\n"          // 0 block_if
        "  x = 2\n"            // 1
        "elseif x == 2\n"      // 2 block_skip, 3 block_else
        "  if x\n"             // 4 block_if (inner, no else)
        "    x = 3\n"          // 5
        "  end\n"              // 6 block_end
        "else\n"               // 7 block_skip, 8 block_else (plain)
        "  x = 4\n"            // 9
        "end\n");              // 10 block_end
    const int expected[] = {opcode::block_if, opcode::assign, opcode::block_skip, opcode::block_else,
                            opcode::block_if, opcode::assign, opcode::block_end, opcode::block_skip,
                            opcode::block_else, opcode::assign, opcode::block_end};
    ASSERT_EQ(l.body.commands.size(), std::size(expected));
    for (std::size_t c = 0; c < std::size(expected); ++c) EXPECT_EQ(l.opcode(c), expected[c]) << c;
    // block_if: condition, next branch, end (offsets 16 and 28 of its descriptors).
    EXPECT_EQ(l.body.commands[0].arg_count, 3);
    // Target arguments hold absolute command indexes in their length field: 3 is the block_else of
    // the elseif and 10 the final block_end.
    EXPECT_EQ(l.arg(0, 1).length, 3u);
    EXPECT_EQ(l.arg(0, 2).length, 10u);
    // Command 3 plus 8 would fall outside the 11 commands, so 8 is absolute: the plain else's
    // block_else.
    EXPECT_EQ(l.arg(3, 1).length, 8u) << "elseif's next branch is the else";
    EXPECT_EQ(l.arg(4, 1).length, 0u) << "no next branch";
    // The inner if's end is its own block_end at command 6.
    EXPECT_EQ(l.arg(4, 2).length, 6u);
    EXPECT_EQ(l.body.commands[8].arg_count, 0) << "a plain else has no arguments";
}

TEST(ControlFlow, LoopTargetsWithBreakAndContinue) {
    const Listing l(
        "global int x\n"
        "loop 3\n"             // 0 loop_begin
        "  loop\n"             // 1 loop_begin (endless)
        "    if x\n"           // 2 block_if
        "      break 2\n"      // 3 loop_break count 2
        "    end\n"            // 4
        "    continue\n"       // 5 loop_continue
        "  end\n"              // 6 loop_end
        "  break\n"            // 7 loop_break
        "end\n");              // 8 loop_end
    EXPECT_EQ(l.opcode(0), opcode::loop_begin);
    // Each loop_begin's second argument is the index of its matching loop_end: 8 for the outer
    // loop and 6 for the endless one.
    EXPECT_EQ(l.arg(0, 1).length, 8u);
    EXPECT_EQ(l.arg(1, 1).length, 6u);
    EXPECT_EQ(l.opcode(3), opcode::loop_break);
    // break 2 keeps its count as the single argument.
    EXPECT_EQ(l.body.commands[3].arg_count, 1);
    EXPECT_EQ(l.opcode(5), opcode::loop_continue);
    EXPECT_EQ(l.body.commands[5].arg_count, 0) << "one loop is the default";
    EXPECT_EQ(l.opcode(6), opcode::loop_end);
    EXPECT_EQ(l.opcode(8), opcode::loop_end);
    // The endless loop counts to -1.
    const ArgDescriptor& count = l.arg(1, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(l.body.expressions.begin() + count.offset,
                                        l.body.expressions.begin() + count.offset + count.length),
              (std::vector<std::uint8_t>{'B', 1, 0, 0xFF}));
}

TEST(ControlFlow, CallAndReturnParameterIds) {
    const Listing l(
        "*sub\n"
        "call *sub, 7, 2.5, \"t\", 8\n"
        "return \"r\", 1, 0.5\n");
    ASSERT_EQ(l.opcode(0), opcode::call);
    std::vector<int> ids;
    for (int k = 0; k < l.body.commands[0].arg_count; ++k) ids.push_back(l.arg(0, k).id);
    // Id 0 is the label. The values are then grouped by type, ints, then reals, then texts, each
    // id built from its 1-based position: 7 is at 1, 2.5 at 2, "t" at 3 and 8 at 4.
    EXPECT_EQ(ids, (std::vector<int>{0, call_int_param(1), call_int_param(4), call_real_param(2),
                                     call_text_param(3)}));
    EXPECT_EQ(call_text_param(3), 23);
    ids.clear();
    for (int k = 0; k < l.body.commands[1].arg_count; ++k) ids.push_back(l.arg(1, k).id);
    // Return values are grouped the same way: the int 1 at position 2, the real 0.5 at 3 and the
    // text "r" at 1.
    EXPECT_EQ(ids, (std::vector<int>{return_int_param(2), return_real_param(3), return_text_param(1)}));
    EXPECT_EQ((std::vector<int>{return_int_param(2), return_real_param(3), return_text_param(1)}),
              (std::vector<int>{1, 12, 20}));
}

TEST(ControlFlow, NestingBeyond63IsReported) {
    std::string deep;
    for (int i = 0; i < 64; ++i) deep += "if 1\n";
    const nvcom::CompileError e = test::compile_error(deep);
    EXPECT_EQ(e.line, 64);
    EXPECT_NE(e.message.find("63"), std::string::npos);
    std::string loops;
    for (int i = 0; i < 64; ++i) loops += "loop\n";
    EXPECT_EQ(test::compile_error(loops).line, 64);
}

}  // namespace
}  // namespace nv
