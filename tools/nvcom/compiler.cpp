/*
 * Runs a compile in passes: it loads every script, declares the variables from all global and
 * local lines before any code is compiled, and then compiles each script. After that it checks
 * label references, the depth of nested constant-label calls (found with a work list) and the
 * start label, and finally writes the output files.
 */
#include "tools/nvcom/compiler.h"

#include "tools/nvcom/compiler_state.h"

namespace nv::nvcom {

namespace detail {

std::vector<NamedFile> Compiler::run() {
    for (std::size_t n = 0; n < in_.scripts.size(); ++n) load_script(in_.scripts[n], static_cast<int>(n));
    for (Script& s : scripts_) {
        for (const Line& line : s.lines) {
            if (is_message_line(line.text)) continue;
            // The first seven trimmed characters are a cheap filter, and the token check confirms
            // the keyword: a line such as `globalx = 1` passes the filter but tokenizes as the
            // identifier globalx, so nothing is declared.
            const std::string first = trim(line.text).substr(0, 7);
            if (first.rfind("global", 0) != 0 && first.rfind("local", 0) != 0) continue;
            std::vector<Token> t = tokenize(pos_of(line));
            if (t[0].kind == Tok::ident && (t[0].text == "global" || t[0].text == "local")) declare(s, t, line);
        }
    }
    mark_resized_arrays();
    for (Script& s : scripts_) compile_script(s);
    // References are checked only after every script is compiled, so a label may be used before
    // the line that defines it.
    for (const auto& [name, pos] : label_refs_) {
        if (label_pos_.count(name) != 0) continue;
        std::vector<std::string_view> candidates;
        for (const auto& [known, p] : label_pos_) candidates.push_back(known);
        fail(pos, "unknown label *" + name + suggestion(name, candidates));
    }
    check_call_depth();
    if (in_.require_system_start && label_pos_.count("SYSTEM_START") == 0) {
        CompileFailure f;
        f.error.file = in_.scripts.empty() ? std::string("(project)") : in_.scripts.front().name;
        f.error.message = "the project has no label *SYSTEM_START, where the SYSTEM thread starts";
        throw f;
    }
    return output();
}

void Compiler::check_call_depth() {
    std::map<std::string, std::vector<const CallSite*>> by_caller;
    for (const CallSite& c : calls_) by_caller[c.caller].push_back(&c);
    // Longest chain of nested calls that starts in a label's code; a call back into a label
    // still being measured (recursion) cannot be bounded here and counts as nothing. The chains
    // are followed with a work list, not by recursion: a source may chain any number of labels.
    std::map<std::string, int> depth;
    std::set<std::string> active;
    struct Visit {
        const std::string* label;
        std::size_t next_call = 0;
        int longest = 0;
    };
    // Each Visit works as a stack frame: next_call is the index of the call being followed, and
    // longest is the deepest chain found below it. If A calls B and B calls nothing, B finishes
    // with 0 and A with 1.
    const auto chain = [&](const std::string& start) -> int {
        if (auto it = depth.find(start); it != depth.end()) return it->second;
        std::vector<Visit> open = {{&start}};
        active.insert(start);
        for (;;) {
            Visit& v = open.back();
            const std::vector<const CallSite*>& calls = by_caller[*v.label];
            if (v.next_call < calls.size()) {
                const std::string& callee = calls[v.next_call]->callee;
                if (auto it = depth.find(callee); it != depth.end()) {
                    v.longest = std::max(v.longest, 1 + it->second);
                    ++v.next_call;
                } else if (active.count(callee) != 0) {
                    v.longest = std::max(v.longest, 1);
                    ++v.next_call;
                } else {
                    active.insert(callee);
                    open.push_back({&callee});
                }
                continue;
            }
            const int longest = v.longest;
            active.erase(*v.label);
            depth[*v.label] = longest;
            open.pop_back();
            if (open.empty()) return longest;
            // When a frame finishes, its depth plus one is offered to the caller's frame, and the
            // caller moves past that call.
            open.back().longest = std::max(open.back().longest, 1 + longest);
            ++open.back().next_call;
        }
    };
    for (const CallSite& c : calls_) {
        // The call itself counts as one level: a call to A, where A calls B, gives 1 + 1 = 2
        // levels.
        const int levels = 1 + chain(c.callee);
        if (levels > max_nesting) {
            fail(c.pos, "this call starts " + std::to_string(levels) +
                            " nested calls (through *" + c.callee + "); the engine allows 63");
        }
    }
}

}  // namespace detail

std::vector<NamedFile> compile(const CompileInput& input) {
    detail::Compiler c(input);
    return c.run();
}

}  // namespace nv::nvcom
