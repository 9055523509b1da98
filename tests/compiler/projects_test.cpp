// The demo and every project under tests/scripts compile, and nvdump lists each body's commands
// in source order with their source lines.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "script/command_table.h"
#include "tools/nvcom/project.h"
#include "tools/nvcom/reference.h"
#include "tools/nvdump/dump.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

// The demo comes first, then every subfolder of tests/scripts. directory_iterator gives no fixed
// order, so the order after the demo may vary between runs.
std::vector<std::string> project_folders() {
    std::vector<std::string> folders = {std::string(NERIVO_SOURCE_DIR) + "/demo"};
    for (const auto& e : fs::directory_iterator(std::string(NERIVO_SOURCE_DIR) + "/tests/scripts")) {
        if (e.is_directory()) folders.push_back(e.path().string());
    }
    return folders;
}

// Splits the file into lines so that a 1-based source line N is found at index N - 1. A file that
// cannot be opened gives an empty vector.
std::vector<std::string> source_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

TEST(Projects, CompileAndDisassembleInSourceOrder) {
    for (const std::string& folder : project_folders()) {
        SCOPED_TRACE(folder);
        std::vector<nvcom::NamedFile> files;
        // Loading sits outside the try, so only a failure of compile itself is turned into a
        // formatted test failure.
        const nvcom::CompileInput input = nvcom::load_project(folder);
        try {
            files = nvcom::compile(input);
        } catch (const nvcom::CompileFailure& f) {
            FAIL() << f.error.format();
        }
        nvdump::DumpContext ctx;
        for (const nvcom::NamedFile& f : files) {
            // The symbol file is read before any body is dumped, so every listing can use its
            // names.
            if (f.name == "nvbin\\nvsym.txt") ctx.symbols = read_symbol_file(f.data);
        }
        for (std::size_t n = 0; n < input.scripts.size(); ++n) {
            // The script number padded to five digits; for example n = 7 gives
            // "nvbin\nvt00007.vbn".
            const std::string name = "nvbin\\nvt" + std::string(5 - std::to_string(n).size(), '0') + std::to_string(n) + ".vbn";
            auto it = std::find_if(files.begin(), files.end(), [&](const nvcom::NamedFile& f) { return f.name == name; });
            ASSERT_NE(it, files.end()) << name;
            ScriptBody body;
            ASSERT_TRUE(read_script_body_file(it->data, body));
            const std::vector<std::string> source = source_lines(folder + "/" + input.scripts[n].name);
            // substr(6) drops the six-character "nvbin\" prefix, so the dump sees the bare file
            // name.
            const std::string listing = nvdump::dump_file(name.substr(6), it->data, ctx, static_cast<int>(n));
            std::istringstream rows(listing);
            std::string row;
            std::size_t next = 0;
            std::uint32_t last_line = 0;
            while (std::getline(rows, row)) {
                std::size_t index = 0;
                unsigned line = 0;
                char name_buf[64] = {};
                // Only rows of the form "<index> line <line> <name>" are checked; headers and
                // other rows are skipped.
                if (std::sscanf(row.c_str(), "%zu line %u %63s", &index, &line, name_buf) != 3) continue;
                // Indices must run 0, 1, 2, … with no gap, and each row's line must equal the line
                // stored in the body for that command.
                ASSERT_EQ(index, next) << row;
                ASSERT_EQ(line, body.lines[index]) << row;
                ASSERT_GE(line, last_line) << "commands follow the source order: " << row;
                ASSERT_LE(line, source.size());
                // A line that starts with a command's name compiled to that command.
                std::istringstream words(source[line - 1]);
                std::string first;
                words >> first;
                // Checked only when the line's first word is a known command name; other lines may
                // compile to commands named differently.
                if (find_command(first) > 0) {
                    EXPECT_EQ(first, name_buf) << row;
                }
                last_line = line;
                ++next;
            }
            // Together with the index check, every command of the body is listed exactly once.
            EXPECT_EQ(next, body.commands.size());
        }
    }
}

}  // namespace
}  // namespace nv

namespace nv {
namespace {

// The documentation must contain the generated tables word for word, so editing a command or
// system variable without regenerating them fails here.
TEST(LanguageReference, DocumentationHoldsTheGeneratedTables) {
    std::ifstream in(std::string(NERIVO_SOURCE_DIR) + "/docs/script-language.md");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(nvcom::command_reference_markdown()), std::string::npos)
        << "regenerate the tables with `nvcom --reference`";
    EXPECT_NE(text.str().find(nvcom::system_variable_reference_markdown()), std::string::npos);
}

}  // namespace
}  // namespace nv
