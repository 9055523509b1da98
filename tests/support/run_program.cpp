/*
 * Runs shell command lines through popen with stderr folded into stdout, quotes text for the
 * shell, and reads whole files and integer values from --dump JSON.
 */
#include "support/run_program.h"

#include <sys/wait.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace nv::test {

ProgramResult run_program(const std::string& command_line) {
    ProgramResult result;
    const std::string command = command_line + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) result.output.append(buf, n);
    const int status = ::pclose(pipe);
    // Only a normal exit sets the status; a child ended by a signal leaves -1.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'') {
            // Inside single quotes only the quote itself is special, so each one closes the quote,
            // adds an escaped quote and reopens: it's becomes 'it'\''s'.
            q += "'\\''";
        } else {
            q.push_back(c);
        }
    }
    return q + "'";
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int64_t dumped_integer(const std::string& dump, const std::string& name) {
    const std::size_t at = dump.find("\"" + name + "\": {");
    if (at == std::string::npos) return INT64_MIN;
    const std::size_t value = dump.find("\"value\": ", at);
    // The "value" key must come before the first } after the name, so the value of a later
    // variable is never taken.
    if (value == std::string::npos || value > dump.find('}', at)) return INT64_MIN;
    // 9 is the length of the "value": key with its quotes, colon and space.
    return std::stoll(dump.substr(value + 9));
}

}  // namespace nv::test
