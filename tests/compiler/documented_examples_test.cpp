// The examples of the script language guide and of the authors' guides compile as they are
// written.
//
// Every fenced block of these documents carries an info string that says what it holds:
// - `nvs`: a script; it must compile on its own, as scripts/example.nvs of a project with no
//   other script. It need not hold *SYSTEM_START, and a file it includes reads as empty.
// - `nvs fails`: a script that must not compile; its failing line ends with a comment
//   `; error: TEXT`, and the compiler's message on that line must contain TEXT.
// - `cfg`: a project settings file; it must parse.
// - anything else (`text`): not checked.
// A block without an info string is refused, so that no example escapes the check.
#include <sstream>

#include <gtest/gtest.h>

#include "support/markdown_blocks.h"
#include "tools/nvcom/compiler.h"
#include "tools/nvcom/project.h"

namespace nv {
namespace {

using test::FencedBlock;
using test::fenced_blocks;

// The documents whose examples are checked, relative to the source folder.
constexpr const char* checked_documents[] = {
    "docs/script-language.md",
    "docs/writing-a-scene.md",
    "docs/layers-and-masks.md",
    "docs/shipping-your-game.md",
};

nvcom::CompileInput example_project(const std::string& source) {
    nvcom::CompileInput in;
    in.scripts.push_back({"scripts/example.nvs", source});
    in.require_system_start = false;
    in.read_file = [](const std::string&) -> std::optional<std::string> { return std::string(); };
    return in;
}

// The line (1-based, within the example) that carries the expected error, and its text.
std::pair<int, std::string> expected_error(const std::string& source) {
    std::istringstream in(source);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::size_t at = line.find("; error: ");
        if (at != std::string::npos) return {number, line.substr(at + 9)};
    }
    return {0, {}};
}

// Checks one block; counts it by kind.
struct Counts {
    int compiled = 0, failing = 0, settings = 0;
};

void check_block(const FencedBlock& b, Counts& counts) {
    ASSERT_FALSE(b.info.empty()) << "give the block an info string: nvs, nvs fails, cfg or text";
    if (b.info == "nvs") {
        ++counts.compiled;
        try {
            nvcom::compile(example_project(b.text));
        } catch (const nvcom::CompileFailure& f) {
            ADD_FAILURE() << f.error.format();
        }
    } else if (b.info == "nvs fails") {
        ++counts.failing;
        const auto [line, message] = expected_error(b.text);
        ASSERT_NE(line, 0) << "mark the failing line with `; error: MESSAGE`";
        try {
            nvcom::compile(example_project(b.text));
            ADD_FAILURE() << "compiled, but is marked as failing";
        } catch (const nvcom::CompileFailure& f) {
            EXPECT_EQ(f.error.line, line) << f.error.format();
            EXPECT_NE(f.error.message.find(message), std::string::npos) << f.error.format();
        }
    } else if (b.info == "cfg") {
        ++counts.settings;
        try {
            nvcom::parse_settings(b.text, "project.cfg");
        } catch (const nvcom::CompileFailure& f) {
            ADD_FAILURE() << f.error.format();
        }
    }
}

TEST(CompileDocumentedExamples, ScriptsCompileAndFailingOnesFailWithTheirMessage) {
    Counts counts;
    for (const char* name : checked_documents) {
        const std::vector<FencedBlock> blocks = fenced_blocks(test::source_file_text(name));
        // A document that is missing or renamed reads as empty: its examples would go unchecked.
        EXPECT_FALSE(blocks.empty()) << name << " has no examples";
        for (const FencedBlock& b : blocks) {
            SCOPED_TRACE(std::string(name) + ":" + std::to_string(b.first_line) + "\n" + b.text);
            check_block(b, counts);
        }
    }
    // The guides have examples of each kind; finding none means the blocks were not found.
    EXPECT_GE(counts.compiled, 10);
    EXPECT_GE(counts.failing, 1);
    EXPECT_GE(counts.settings, 1);
}

TEST(CompileDocumentedExamples, FencedBlocksAreFoundWithTheirIndentation) {
    const std::vector<FencedBlock> blocks = fenced_blocks(
        "text\n"
        "```nvs\n"
        "wait 1\n"
        "```\n"
        "- item:\n"
        "\n"
        "  ```nvs fails\n"
        "  x = 1   ; error: unknown\n"
        "    more\n"
        "\n"
        "  ```\n"
        "```\n"
        "```\n");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].info, "nvs");
    EXPECT_EQ(blocks[0].first_line, 3);
    EXPECT_EQ(blocks[0].text, "wait 1\n");
    EXPECT_EQ(blocks[1].info, "nvs fails");
    EXPECT_EQ(blocks[1].text, "x = 1   ; error: unknown\n  more\n\n");
    EXPECT_EQ(expected_error(blocks[1].text), (std::pair<int, std::string>{1, "unknown"}));
    EXPECT_EQ(blocks[2].info, "");
    EXPECT_EQ(blocks[2].text, "");
}

}  // namespace
}  // namespace nv
