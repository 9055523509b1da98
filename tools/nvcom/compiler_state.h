// The compiler's state while it compiles a project, shared by the files that implement it:
// loading sources, declarations, statements, commands, messages and the output files.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <set>

#include "engine/default_error_texts.h"
#include "engine/error_texts.h"
#include "host/encoding.h"
#include "script/command_table.h"
#include "script/compiled_file.h"
#include "script/formats/script_files.h"
#include "script/formats/symbol_file.h"
#include "script/system_variables.h"
#include "tools/nvcom/compiler.h"
#include "tools/nvcom/expression.h"
#include "tools/nvcom/text_codec.h"

namespace nv::nvcom::detail {

constexpr int max_nesting = 63;
constexpr int max_include_depth = 16;
// What a project's includes may bring in, in all, a file counting each time it is included:
// includes that each include a file several times would otherwise multiply without bound.
constexpr std::size_t max_included_files = 65536;
constexpr std::size_t max_included_bytes = 64 * 1024 * 1024;
constexpr std::size_t max_included_lines = 2 * 1024 * 1024;
constexpr std::size_t max_string_bytes = 4095;
constexpr std::int64_t max_elements = 4000000;

inline const std::set<std::string, std::less<>> keywords = {
    "if", "elseif", "else", "end", "loop", "break", "continue", "call", "return", "jump",
    "global", "local", "include", "encoding", "int", "real", "str"};

struct Line {
    std::string text;           // UTF-8
    const std::string* file = nullptr;
    int line = 0;               // line in its own file
    int script_line = 0;        // line in the script file (the include directive for included lines)
};

struct Script {
    int number = 0;
    std::string name;           // relative, "/" separators
    std::vector<Line> lines;
    std::map<std::string, VarInfo*, std::less<>> locals;
};

inline SourcePos pos_of(const Line& l) {
    SourcePos p;
    p.file = l.file;
    p.line = l.line;
    p.column = 1;
    p.line_text = l.text;
    return p;
}

inline std::string parent_folder(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// "a/./b/../c" becomes "a/c"; false when the path leaves the project folder.
inline bool normalize_path(const std::string& path, std::string& out) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find_first_of("/\\", start);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(start, slash - start);
        if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    out.clear();
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return !out.empty();
}

inline std::string trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
    return std::string(s.substr(a, b - a));
}

// A line whose first character is not ASCII (Japanese text, a bracket like 「), or that starts
// with ">", is a message line.
inline bool is_message_line(std::string_view text) {
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        return static_cast<unsigned char>(c) >= 0x80 || c == '>';
    }
    return false;
}

inline bool is_assignment_op(const Token& t) {
    static const char* const ops[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
    if (t.kind != Tok::op) return false;
    for (const char* op : ops) {
        if (t.text == op) return true;
    }
    return false;
}

inline bool is_dim_command(int opcode) {
    return opcode == opcode::dim_int || opcode == opcode::dim_float || opcode == opcode::dim_string;
}

inline std::uint8_t operator_code(const std::string& op) {
    static const char* const ops[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
    for (std::uint8_t i = 0; i < 9; ++i) {
        if (op == ops[i]) return i;
    }
    return 0;
}

struct ArgOut {
    int id = 0;
    std::uint8_t type = 1;
    std::uint8_t op = 0;
    std::vector<std::uint8_t> expression;  // appended to the expression region
    bool fixed = false;                    // length and offset given as they are
    std::uint32_t length = 0, offset = 0;
};

enum class Block { branch, loop };

struct OpenBlock {
    Block kind = Block::branch;
    SourcePos pos;
    std::size_t next_desc = SIZE_MAX;  // descriptor holding the open branch's next target
    std::size_t end_desc = SIZE_MAX;   // descriptor holding the end target
    bool has_else = false;
};

class Compiler {
public:
    explicit Compiler(const CompileInput& input) : in_(input) {}
    std::vector<NamedFile> run();

private:
    // Loading.
    void load_script(const SourceFile& source, int number);
    void expand(Script& s, const std::string& file_name, const std::string& text,
                int include_line, int depth, std::vector<std::string>& stack);
    const std::string* keep_name(const std::string& name) {
        names_.push_back(name);
        return &names_.back();
    }
    const std::string& included_text(const std::string& name, const SourcePos& include_pos);

    // Declarations.
    void declare(Script& s, const std::vector<Token>& t, const Line& line);
    const VarInfo* system_var(const SystemVariable& sv);
    const VarInfo* lookup(const Script& s, const std::string& name);
    VarInfo* declared_variable(const Script& s, std::string_view name);
    void mark_resized_arrays();

    // Code.
    void compile_script(Script& s);
    std::vector<Token> statement_tokens(const Script& s, std::size_t& n);
    void compile_line(Script& s, std::vector<Token>& t, const Line& line);
    void compile_message(Script& s, const Line& line);
    void compile_command(Script& s, int opcode, const std::vector<Token>& t, std::size_t i,
                         const Line& line);
    void compile_assignment(Script& s, const std::vector<Token>& t, const Line& line);
    void end_message(const Line& line);
    void add(int opcode, std::vector<ArgOut> args, const Line& line);
    ExprPtr expression(const Script& s, const std::vector<Token>& t, std::size_t& i,
                       bool allow_whole = false);
    ExprPtr dim_target(const Script& s, const std::vector<Token>& t, std::size_t& i);
    void check_dim_argument(int opcode, int id, const Expr& value);
    ArgOut value_arg(int id, const Expr& e, std::uint8_t op = 0);
    void note_labels(const Expr& e);
    std::string to_sjis(const std::string& utf8, const SourcePos& pos);
    int depth(Block kind) const;

    std::vector<NamedFile> output();

    const CompileInput& in_;
    TextCodec codec_;
    std::deque<std::string> names_;
    // Included files by name, each read once however often it is included, and what the
    // includes have brought in so far.
    std::map<std::string, std::string> included_files_;
    std::size_t included_count_ = 0, included_bytes_ = 0, included_lines_ = 0;
    std::deque<Script> scripts_;
    std::deque<VarInfo> vars_;
    std::map<std::string, VarInfo*, std::less<>> globals_;
    std::map<int, const VarInfo*> system_vars_;
    std::vector<Declaration> declarations_;
    std::set<std::pair<std::string, int>> declared_lines_;
    int next_variable_ = first_project_variable;
    int project_variables_ = 0;

    std::vector<LabelRecord> labels_;
    std::map<std::string, SourcePos, std::less<>> label_pos_;
    std::vector<std::pair<std::string, SourcePos>> label_refs_;
    // Calls to constant labels, by the label whose code holds them: the calls the compiler can
    // see nest no deeper than the engine's 63 call levels.
    struct CallSite {
        std::string caller, callee;
        SourcePos pos;
    };
    std::vector<CallSite> calls_;
    std::string current_label_;
    const std::string* label_of_call_ = nullptr;
    std::string call_label_;
    SourcePos label_pos_of_call_;
    void check_call_depth();
    std::vector<ScriptBody> bodies_;

    // The script being compiled.
    ScriptBody* body_ = nullptr;
    std::vector<OpenBlock> open_;
    std::uint32_t message_count_ = 0;
    bool message_open_ = false;  // a message line ended with "\" and continues
    int script_number_ = 0;
};


}  // namespace nv::nvcom::detail
