// Labels, declarations and the masking of script bodies as the compiler writes them.
#include <gtest/gtest.h>

#include "script/compiled_file.h"
#include "tests/compiler/compile_support.h"

namespace nv {
namespace {

// Builds 300 labels named L0 to L299 whose third field, read back below as command, is i, so each
// lookup can be checked against the name's number.
TEST(LabelFile, SortedByHashWithBucketIndex) {
    std::vector<LabelRecord> labels;
    for (int i = 0; i < 300; ++i) labels.push_back({"L" + std::to_string(i), 0, static_cast<std::uint32_t>(i), 0, 0, 0});
    const LabelFile file = make_label_file(labels);
    for (std::size_t i = 1; i < file.labels.size(); ++i) EXPECT_LE(file.labels[i - 1].hash, file.labels[i].hash);
    // Bucket 0 is skipped; for each later bucket b, buckets[b] must be the first index whose hash
    // has a top byte (hash >> 24) of at least b, so the label just before it must fall below b. A
    // start at or past the end points to no label and is not checked.
    for (std::size_t b = 1; b < label_bucket_count; ++b) {
        const std::uint32_t start = file.buckets[b];
        if (start < file.labels.size()) {
            EXPECT_GE(file.labels[start].hash >> 24, b);
            if (start > 0) {
                EXPECT_LT(file.labels[start - 1].hash >> 24, b);
            }
        }
    }
    LabelFile read;
    // Writing and reading back must keep the order and buckets that find_label depends on.
    ASSERT_TRUE(read_label_file(write_label_file(file), read));
    for (int i = 0; i < 300; ++i) {
        // find_label returns the label's index in read.labels, or -1 when the name is absent.
        const int index = find_label(read, "L" + std::to_string(i));
        ASSERT_GE(index, 0);
        EXPECT_EQ(read.labels[static_cast<std::size_t>(index)].command, static_cast<std::uint32_t>(i));
    }
    EXPECT_EQ(find_label(read, "l0"), -1) << "letter case matters";
}

TEST(LabelFile, RecordsPositionAndDepths) {
    // Script numbers follow list position, so a.nvs is script 0 and b.nvs is script 1.
    auto files = test::compile_sources({{"a.nvs", "global int x\nx = 1\nif x\n loop\n*inner\n  x = 2\n end\nend\n"},
                                        {"b.nvs", "*top\nx = 3\n"}});
    LabelFile labels;
    ASSERT_TRUE(read_label_file(files.at("nvbin\\nvl.vbn"), labels));
    const LabelRecord& inner = labels.labels.at(static_cast<std::size_t>(find_label(labels, "inner")));
    EXPECT_EQ(inner.script, 0);
    // Command 3 because the declaration emits no command: x = 1, if x and loop are commands 0 to
    // 2, and x = 2 follows the label.
    EXPECT_EQ(inner.command, 3u);
    // The label sits inside one if and one loop, so both depths are 1.
    EXPECT_EQ(inner.block_depth, 1);
    EXPECT_EQ(inner.loop_depth, 1);
    const LabelRecord& top = labels.labels.at(static_cast<std::size_t>(find_label(labels, "top")));
    EXPECT_EQ(top.script, 1);
    EXPECT_EQ(top.command, 0u);
}

TEST(Declarations, TwoDimensionsAndInitialValues) {
    auto files = test::compile_sources({{"a.nvs",
                                         "global int grid[10, 20] = 3 * 4\n"
                                         "local real speed = -1.5\n"
                                         "global str names[2] = \"a\" + \"b\"\n"}});
    std::vector<Declaration> decls;
    ASSERT_TRUE(read_declaration_file(files.at("nvbin\\nvv.vbn"), decls));
    std::vector<const Declaration*> project;
    for (const Declaration& d : decls) {
        // Variables numbered below 1000 are skipped; the project's three declarations are numbered
        // from 1000 on, in source order.
        if (d.number >= 1000) project.push_back(&d);
    }
    ASSERT_EQ(project.size(), 3u);
    EXPECT_EQ(project[0]->scope, scope_global);
    EXPECT_EQ(project[0]->dims, (std::vector<std::uint32_t>{10, 20}));
    // The constant initial value 3 * 4 is stored already folded to 12.
    EXPECT_EQ(project[0]->int_value, 12);
    EXPECT_EQ(project[1]->scope, scope_local);
    EXPECT_EQ(project[1]->script, 0);
    EXPECT_EQ(project[1]->real_value, -1.5);
    EXPECT_EQ(project[2]->type, VarType::string);
    // A text initial value stays an expression: each 'M' token has a two-byte little-endian
    // operand length (3) and then the quoted text, and the '+' token has a zero-length operand.
    const std::vector<std::uint8_t> expr = {'M', 3, 0, '"', 'a', '"', 'M', 3, 0, '"', 'b', '"', '+', 0, 0};
    EXPECT_EQ(project[2]->string_expression, expr);

    VariableCountFile count;
    ASSERT_TRUE(read_variable_count_file(files.at("nvbin\\nvt.vbn"), count));
    EXPECT_EQ(count.header.version, 466u);
    EXPECT_EQ(count.variable_count, 1002u);
}

TEST(ScriptBodyFile, EachRegionIsMaskedFromKeyByteZero) {
    ScriptBody body;
    // One command with opcode 87 and one argument; the descriptor's fifth field is its length, 4,
    // checked after reading back.
    body.commands = {{87, 1}};
    body.descriptors = {{0, 0, 1, 0, 4, 0}};
    body.expressions = {'B', 1, 0, 5, 'B'};
    body.lines = {7};
    const std::vector<std::uint8_t> file = write_script_body_file(body);
    const ScriptKey key = script_key();
    // Command region at 32: opcode 87 masked with key byte 0, not with a continued index.
    EXPECT_EQ(file[32], 87 ^ key[0]);
    // Argument region at 36 starts again at key byte 0; the expression region at 48 too.
    EXPECT_EQ(file[36], 0 ^ key[0]);
    EXPECT_EQ(file[48], 'B' ^ key[0]);
    EXPECT_EQ(file[52], 'B' ^ key[0]) << "the fifth byte uses key byte 0 again";
    // The line region follows the five expression bytes directly at 53, with no padding, and also
    // begins at key byte 0.
    EXPECT_EQ(file[53], 7 ^ key[0]) << "line region";
    ScriptBody read;
    ASSERT_TRUE(read_script_body_file(file, read));
    EXPECT_EQ(read.lines, body.lines);
    EXPECT_EQ(read.expressions, body.expressions);
    EXPECT_EQ(read.descriptors[0].length, 4u);
}

TEST(ScriptBodyFile, MalformedBodiesAreRefused) {
    ScriptBody body;
    body.commands = {{0, 2}};
    body.descriptors = {{}, {}};
    body.lines = {1};
    std::vector<std::uint8_t> file = write_script_body_file(body);
    ScriptBody read;
    // Every strict prefix of the file, from empty up to one byte short, must be refused.
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
        EXPECT_FALSE(read_script_body_file(std::span(file.data(), cut), read)) << cut;
    }
    file[8] = 200;  // more commands than the regions hold
    EXPECT_FALSE(read_script_body_file(file, read));
}

}  // namespace
}  // namespace nv
