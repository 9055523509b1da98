// The fenced code blocks of a Markdown document, for tests that check or run the examples of
// the documentation.
#pragma once

#include <string>
#include <vector>

namespace nv::test {

struct FencedBlock {
    std::string info;    // the info string after the opening fence ("nvs", "cfg", "text"...)
    int first_line = 0;  // the document line of the block's first content line
    std::string text;
};

// The fenced blocks of a Markdown text, in order. A block may be indented (inside a list item):
// its lines lose the indentation of its opening fence. An unclosed block is reported as a test
// failure and returned as far as it goes.
std::vector<FencedBlock> fenced_blocks(const std::string& markdown);

// The text of a file of the source tree, by its path from the tree's top (docs/...); empty
// when it cannot be read.
std::string source_file_text(const std::string& path);

}  // namespace nv::test
