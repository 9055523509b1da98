/*
 * Splits a Markdown text into its fenced code blocks and reads files of the source tree for the
 * documentation tests. fenced_blocks walks the text line by line and keeps at most one block open
 * at a time. source_file_text joins the given path to the tree's top, which NERIVO_SOURCE_DIR
 * supplies.
 */
#include "support/markdown_blocks.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace nv::test {

std::vector<FencedBlock> fenced_blocks(const std::string& markdown) {
    std::vector<FencedBlock> blocks;
    std::istringstream in(markdown);
    std::string line;
    int number = 0;
    FencedBlock* open = nullptr;
    std::size_t indent = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::size_t first = line.find_first_not_of(' ');
        const bool fence = first != std::string::npos && line.compare(first, 3, "```") == 0;
        if (open == nullptr) {
            if (!fence) continue;
            open = &blocks.emplace_back();
            open->info = line.substr(first + 3);
            open->first_line = number + 1;
            indent = first;
            continue;
        }
        // Only a fence line with nothing but spaces after the backticks closes a block; a fence
        // line with an info string inside an open block is kept as content.
        if (fence && line.find_first_not_of(' ', first + 3) == std::string::npos) {
            open = nullptr;
            continue;
        }
        // A line loses the opening fence's indent, but never more than its own leading spaces:
        // with a fence indented 4, a line indented 2 loses 2, and an all-space line of 6 keeps 2
        // spaces.
        open->text += line.substr(std::min(indent, first == std::string::npos ? line.size() : first)) + "\n";
    }
    EXPECT_EQ(open, nullptr) << "a fenced block is not closed";
    return blocks;
}

std::string source_file_text(const std::string& path) {
    std::ifstream in(std::string(NERIVO_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace nv::test
