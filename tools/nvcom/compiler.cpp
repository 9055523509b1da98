#include "tools/nvcom/compiler.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <set>

#include "engine/error_texts.h"
#include "host/encoding.h"
#include "script/command_table.h"
#include "script/compiled_file.h"
#include "script/formats/script_files.h"
#include "script/formats/symbol_file.h"
#include "script/system_variables.h"
#include "tools/nvcom/default_error_texts.h"
#include "tools/nvcom/expression.h"
#include "tools/nvcom/text_codec.h"

namespace nv::nvcom {

namespace {

constexpr int max_nesting = 63;
constexpr int max_include_depth = 16;
constexpr std::size_t max_string_bytes = 4095;
constexpr std::int64_t max_elements = 4000000;

const std::set<std::string, std::less<>> keywords = {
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
    std::map<std::string, const VarInfo*, std::less<>> locals;
};

SourcePos pos_of(const Line& l) {
    SourcePos p;
    p.file = l.file;
    p.line = l.line;
    p.column = 1;
    p.line_text = l.text;
    return p;
}

std::string parent_folder(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// "a/./b/../c" becomes "a/c"; false when the path leaves the project folder.
bool normalize_path(const std::string& path, std::string& out) {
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

std::string trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
    return std::string(s.substr(a, b - a));
}

// A line whose first character is not ASCII (Japanese text, a bracket like 「), or that starts
// with ">", is a message line.
bool is_message_line(std::string_view text) {
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        return static_cast<unsigned char>(c) >= 0x80 || c == '>';
    }
    return false;
}

bool is_assignment_op(const Token& t) {
    static const char* const ops[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
    if (t.kind != Tok::op) return false;
    for (const char* op : ops) {
        if (t.text == op) return true;
    }
    return false;
}

std::uint8_t operator_code(const std::string& op) {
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

    // Declarations.
    void declare(Script& s, const std::vector<Token>& t, const Line& line);
    const VarInfo* system_var(const SystemVariable& sv);
    const VarInfo* lookup(const Script& s, const std::string& name);

    // Code.
    void compile_script(Script& s);
    void compile_line(Script& s, std::vector<Token>& t, const Line& line);
    void compile_message(Script& s, const Line& line);
    void compile_command(Script& s, int opcode, const std::vector<Token>& t, std::size_t i,
                         const Line& line);
    void compile_assignment(Script& s, const std::vector<Token>& t, const Line& line);
    void add(int opcode, std::vector<ArgOut> args, const Line& line);
    ExprPtr expression(const Script& s, const std::vector<Token>& t, std::size_t& i,
                       bool allow_whole = false);
    ArgOut value_arg(int id, const Expr& e, std::uint8_t op = 0);
    void note_labels(const Expr& e);
    std::string to_sjis(const std::string& utf8, const SourcePos& pos);
    int depth(Block kind) const;

    std::vector<NamedFile> output();

    const CompileInput& in_;
    TextCodec codec_;
    std::deque<std::string> names_;
    std::deque<Script> scripts_;
    std::deque<VarInfo> vars_;
    std::map<std::string, const VarInfo*, std::less<>> globals_;
    std::map<int, const VarInfo*> system_vars_;
    std::vector<Declaration> declarations_;
    int next_variable_ = first_project_variable;
    int project_variables_ = 0;

    std::vector<LabelRecord> labels_;
    std::map<std::string, SourcePos, std::less<>> label_pos_;
    std::vector<std::pair<std::string, SourcePos>> label_refs_;
    std::vector<ScriptBody> bodies_;

    // The script being compiled.
    ScriptBody* body_ = nullptr;
    std::vector<OpenBlock> open_;
    std::uint32_t message_count_ = 0;
    bool message_open_ = false;  // a message line ended with "\" and continues
    int script_number_ = 0;
};

// --- loading -------------------------------------------------------------------------------

void Compiler::load_script(const SourceFile& source, int number) {
    Script& s = scripts_.emplace_back();
    s.number = number;
    s.name = source.name;
    std::vector<std::string> stack;
    expand(s, source.name, source.text, 0, 0, stack);
}

void Compiler::expand(Script& s, const std::string& file_name, const std::string& raw, int include_line,
                      int depth, std::vector<std::string>& stack) {
    const std::string* file = keep_name(file_name);
    stack.push_back(file_name);
    std::string text = raw;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);

    // "encoding sjis" (or shift_jis) as the first statement selects Shift-JIS for this file.
    std::size_t first = 0;
    for (;;) {
        const std::size_t eol = text.find('\n', first);
        const std::string line = trim(text.substr(first, eol == std::string::npos ? eol : eol - first));
        if (line.empty() || line[0] == ';') {
            if (eol == std::string::npos) break;
            first = eol + 1;
            continue;
        }
        std::string lowered;
        for (char c : line.substr(0, line.find(';'))) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (trim(lowered) == "encoding sjis" || trim(lowered) == "encoding shift_jis") {
            // The directive line becomes blank (keeping the line count), then the whole file
            // is read as Shift-JIS.
            const std::size_t end = eol == std::string::npos ? text.size() : eol;
            for (std::size_t k = first; k < end; ++k) {
                if (text[k] != '\r') text[k] = ' ';
            }
            text = host::sjis_to_utf8(text);
        }
        break;
    }

    int number = 0;
    std::size_t start = 0;
    while (start < text.size() || (start == 0 && text.empty() && false)) {
        std::size_t eol = text.find('\n', start);
        if (eol == std::string::npos) eol = text.size();
        std::string content = text.substr(start, eol - start);
        if (!content.empty() && content.back() == '\r') content.pop_back();
        start = eol + 1;
        ++number;
        std::size_t bad = 0;
        if (!valid_utf8(content, bad)) {
            Line l{content, file, number, include_line ? include_line : number};
            SourcePos p = pos_of(l);
            p.line_text = {};
            p.column = static_cast<int>(bad) + 1;
            fail(p, "this line is not valid UTF-8 (a Shift-JIS file starts with the line `encoding sjis`)");
        }
        const std::string stripped = trim(content);
        if (stripped.rfind("include", 0) == 0 && stripped.size() > 7 &&
            (stripped[7] == ' ' || stripped[7] == '\t' || stripped[7] == '"')) {
            Line here{content, file, number, include_line ? include_line : number};
            const std::vector<Token> t = tokenize(pos_of(here));
            if (t.size() != 3 || t[1].kind != Tok::string) fail(t[0].pos, "write: include \"file\"");
            std::string target;
            if (!normalize_path(parent_folder(file_name) + t[1].text, target)) {
                fail(t[1].pos, "the included file lies outside the project folder");
            }
            if (depth >= max_include_depth) fail(t[1].pos, "includes are nested too deeply");
            if (std::find(stack.begin(), stack.end(), target) != stack.end()) {
                fail(t[1].pos, "`" + target + "` includes itself");
            }
            const std::optional<std::string> included = in_.read_file ? in_.read_file(target) : std::nullopt;
            if (!included) fail(t[1].pos, "cannot read the included file `" + target + "`");
            expand(s, target, *included, include_line ? include_line : number, depth + 1, stack);
            continue;
        }
        s.lines.push_back(Line{std::move(content), file, number, include_line ? include_line : number});
    }
    stack.pop_back();
}

// --- declarations --------------------------------------------------------------------------

const VarInfo* Compiler::system_var(const SystemVariable& sv) {
    auto it = system_vars_.find(sv.number);
    if (it != system_vars_.end()) return it->second;
    VarInfo& v = vars_.emplace_back();
    v.name = sv.name;
    v.number = sv.number;
    v.type = sv.type == VarType::integer ? Type::integer : sv.type == VarType::real ? Type::real : Type::string;
    if (sv.selector_size != 0) v.dims = {sv.selector_size};
    v.system = true;
    v.writable = sv.writable;
    system_vars_[sv.number] = &v;
    return &v;
}

const VarInfo* Compiler::lookup(const Script& s, const std::string& name) {
    if (auto it = s.locals.find(name); it != s.locals.end()) return it->second;
    if (auto it = globals_.find(name); it != globals_.end()) return it->second;
    if (const SystemVariable* sv = find_system_variable(name)) return system_var(*sv);
    return nullptr;
}

void Compiler::declare(Script& s, const std::vector<Token>& t, const Line& line) {
    const bool global = t[0].text == "global";
    std::size_t i = 1;
    if (t[i].kind != Tok::ident || (t[i].text != "int" && t[i].text != "real" && t[i].text != "str")) {
        fail(t[i].pos, "expected the type: int, real or str");
    }
    const Type type = t[i].text == "int" ? Type::integer : t[i].text == "real" ? Type::real : Type::string;
    ++i;
    for (;;) {
        const Token& name = t[i];
        if (name.kind != Tok::ident) fail(name.pos, "expected a variable name");
        if (keywords.count(name.text) != 0 || find_command(name.text) >= 0 ||
            find_system_variable(name.text) != nullptr || name.text == "eval_only") {
            fail(name.pos, "`" + name.text + "` is the name of a command, keyword or system variable");
        }
        const VarInfo* previous = nullptr;
        if (auto it = globals_.find(name.text); it != globals_.end()) previous = it->second;
        if (auto it = s.locals.find(name.text); it != s.locals.end()) previous = it->second;
        if (previous != nullptr) {
            fail(name.pos, "`" + name.text + "` is already declared at " + *previous->pos.file + ":" +
                               std::to_string(previous->pos.line));
        }
        ++i;
        std::vector<std::uint32_t> dims;
        std::int64_t elements = 1;
        while (t[i].kind == Tok::op && t[i].text == "[") {
            ++i;
            for (;;) {
                ExprPtr e = expression(s, t, i);
                if (e->type != Type::integer || uses_variables(*e)) {
                    fail(e->pos, "an array size must be a constant integer");
                }
                const std::int64_t size = evaluate_constant(*e).i;
                if (size < 1) fail(e->pos, "an array size must be at least 1");
                if (size > max_elements || (elements *= size) > max_elements) {
                    fail(e->pos, "an array may hold at most 4000000 elements");
                }
                dims.push_back(static_cast<std::uint32_t>(size));
                if (t[i].kind == Tok::op && t[i].text == ",") { ++i; continue; }
                if (!(t[i].kind == Tok::op && t[i].text == "]")) fail(t[i].pos, "expected `]`");
                ++i;
                break;
            }
            if (dims.size() > static_cast<std::size_t>(max_dimensions)) {
                fail(name.pos, "an array may have at most 8 dimensions");
            }
        }
        if (next_variable_ > 0xFFFF) fail(name.pos, "too many variables (at most 64536)");
        VarInfo& v = vars_.emplace_back();
        v.name = name.text;
        v.number = next_variable_++;
        v.type = type;
        v.dims = dims;
        v.script = global ? -1 : s.number;
        v.pos = name.pos;
        v.pos.line_text = {};
        Declaration d;
        d.scope = global ? scope_global : scope_local;
        d.script = static_cast<std::uint16_t>(global ? 0 : s.number);
        d.number = static_cast<std::uint16_t>(v.number);
        d.type = type == Type::integer ? VarType::integer : type == Type::real ? VarType::real : VarType::string;
        d.dims = dims;
        if (t[i].kind == Tok::op && t[i].text == "=") {
            ++i;
            ExprPtr e = expression(s, t, i);
            if (uses_variables(*e)) fail(e->pos, "an initial value must not read variables");
            if (type == Type::string) {
                if (e->type != Type::string) fail(e->pos, "the initial value of a str variable must be text");
                if (e->kind == Expr::str_lit && e->sval.size() > max_string_bytes) {
                    fail(e->pos, "a text may hold at most 4095 bytes");
                }
                emit_expression(*e, d.string_expression);
                if (d.string_expression.size() > 0xFFFF) fail(e->pos, "the initial value is too long");
            } else {
                if (e->type == Type::string) fail(e->pos, "the initial value of a number variable must be a number");
                const ConstValue c = evaluate_constant(*e);
                d.int_value = c.is_real ? static_cast<std::int64_t>(c.r) : c.i;
                d.real_value = c.is_real ? c.r : static_cast<double>(c.i);
            }
        } else if (type == Type::string) {
            emit_text("", d.string_expression);
        }
        declarations_.push_back(std::move(d));
        ++project_variables_;
        if (global) globals_[v.name] = &v;
        else s.locals[v.name] = &v;
        if (t[i].kind == Tok::end) return;
        if (!(t[i].kind == Tok::op && t[i].text == ",")) fail(t[i].pos, "expected `,` or the end of the line");
        ++i;
    }
    (void)line;
}

// --- code ----------------------------------------------------------------------------------

std::string Compiler::to_sjis(const std::string& utf8, const SourcePos& pos) {
    std::size_t bad = 0;
    std::optional<std::string> out = codec_.to_sjis(utf8, bad);
    if (!out) {
        std::size_t n = 1;
        const auto c = static_cast<unsigned char>(utf8[bad]);
        n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        fail(pos, "the character `" + utf8.substr(bad, n) + "` has no Shift-JIS form");
    }
    return *out;
}

ExprPtr Compiler::expression(const Script& s, const std::vector<Token>& t, std::size_t& i, bool allow_whole) {
    ExpressionParser p(
        t, i, [this, &s](const std::string& name) { return lookup(s, name); },
        [this](const std::string& text, const SourcePos& pos) { return to_sjis(text, pos); });
    ExprPtr e = p.parse(allow_whole);
    note_labels(*e);
    return e;
}

void Compiler::note_labels(const Expr& e) {
    if (!e.label.empty()) label_refs_.emplace_back(e.label, e.pos);
    for (const auto& k : e.kids) note_labels(*k);
}

ArgOut Compiler::value_arg(int id, const Expr& e, std::uint8_t op) {
    ArgOut a;
    a.id = id;
    a.type = type_code(e);
    a.op = op;
    emit_expression(e, a.expression);
    return a;
}

int Compiler::depth(Block kind) const {
    return static_cast<int>(std::count_if(open_.begin(), open_.end(), [kind](const OpenBlock& b) { return b.kind == kind; }));
}

void Compiler::add(int opcode, std::vector<ArgOut> args, const Line& line) {
    CommandRecord c;
    c.opcode = static_cast<std::uint8_t>(opcode);
    c.arg_count = static_cast<std::uint8_t>(args.size());
    body_->commands.push_back(c);
    body_->lines.push_back(static_cast<std::uint32_t>(line.script_line));
    for (ArgOut& a : args) {
        ArgDescriptor d;
        d.id = static_cast<std::uint8_t>(a.id);
        d.type_code = a.type;
        d.op = a.op;
        if (a.fixed) {
            d.length = a.length;
            d.offset = a.offset;
        } else {
            d.length = static_cast<std::uint32_t>(a.expression.size());
            d.offset = static_cast<std::uint32_t>(body_->expressions.size());
            body_->expressions.insert(body_->expressions.end(), a.expression.begin(), a.expression.end());
        }
        body_->descriptors.push_back(d);
    }
}

void Compiler::compile_script(Script& s) {
    ScriptBody& body = bodies_.emplace_back();
    body_ = &body;
    open_.clear();
    message_count_ = 0;
    message_open_ = false;
    script_number_ = s.number;
    for (std::size_t n = 0; n < s.lines.size(); ++n) {
        const Line& line = s.lines[n];
        if (is_message_line(line.text)) {
            compile_message(s, line);
            continue;
        }
        std::vector<Token> t = tokenize(pos_of(line));
        // A line ending in a comma continues on the next line.
        while (t.size() >= 2 && t[t.size() - 2].kind == Tok::op && t[t.size() - 2].text == "," &&
               n + 1 < s.lines.size() && !is_message_line(s.lines[n + 1].text)) {
            t.pop_back();
            std::vector<Token> more = tokenize(pos_of(s.lines[++n]));
            t.insert(t.end(), more.begin(), more.end());
        }
        if (t[0].kind == Tok::end) continue;
        if (message_open_) fail(t[0].pos, "the message above ends with `\\` and must continue with a message line");
        compile_line(s, t, line);
    }
    if (message_open_) fail(pos_of(s.lines.back()), "the last message ends with `\\` but nothing follows");
    if (!open_.empty()) {
        fail(open_.back().pos, std::string("this ") + (open_.back().kind == Block::loop ? "loop" : "if") +
                                   " has no `end`");
    }
}

void Compiler::compile_line(Script& s, std::vector<Token>& t, const Line& line) {
    const Token& first = t[0];
    const auto only = [&](std::size_t count) {
        if (t[count].kind != Tok::end) fail(t[count].pos, "unexpected `" + t[count].text + "` after `" + first.text + "`");
    };
    if (first.kind == Tok::label) {
        only(1);
        if (auto it = label_pos_.find(first.text); it != label_pos_.end()) {
            fail(first.pos, "label *" + first.text + " is already defined at " + *it->second.file + ":" +
                                std::to_string(it->second.line));
        }
        const std::string name = to_sjis(first.text, first.pos);
        if (name.size() > 255) fail(first.pos, "a label name may hold at most 255 bytes");
        SourcePos p = first.pos;
        p.line_text = {};
        label_pos_[first.text] = p;
        LabelRecord l;
        l.name = name;
        l.command = static_cast<std::uint32_t>(body_->commands.size());
        l.script = static_cast<std::uint16_t>(s.number);
        l.block_depth = static_cast<std::uint8_t>(depth(Block::branch));
        l.loop_depth = static_cast<std::uint8_t>(depth(Block::loop));
        labels_.push_back(std::move(l));
        return;
    }
    if (first.kind != Tok::ident) fail(first.pos, "expected a command, a label or a message");
    const std::string& word = first.text;
    std::size_t i = 1;
    if (word == "global" || word == "local") return;  // declared before the code was compiled
    if (word == "encoding") fail(first.pos, "`encoding` must be the first statement of the file");
    if (word == "if" || word == "elseif") {
        ExprPtr cond = expression(s, t, i);
        only(i);
        if (cond->type == Type::string) fail(cond->pos, "a condition must be a number, not text");
        if (word == "if") {
            if (depth(Block::branch) >= max_nesting) fail(first.pos, "if blocks are nested deeper than 63");
            OpenBlock b;
            b.kind = Block::branch;
            b.pos = first.pos;
            const std::size_t d = body_->descriptors.size();
            ArgOut next, end;
            next.id = 1; next.fixed = true;
            end.id = 2; end.fixed = true;
            add(opcode::block_if, {value_arg(0, *cond), next, end}, line);
            b.next_desc = d + 1;
            b.end_desc = d + 2;
            open_.push_back(b);
            return;
        }
        if (open_.empty() || open_.back().kind != Block::branch) fail(first.pos, "`elseif` without `if`");
        OpenBlock& b = open_.back();
        if (b.has_else) fail(first.pos, "`elseif` after `else`");
        add(opcode::block_skip, {}, line);
        body_->descriptors[b.next_desc].length = static_cast<std::uint32_t>(body_->commands.size());
        const std::size_t d = body_->descriptors.size();
        ArgOut next;
        next.id = 1; next.fixed = true;
        add(opcode::block_else, {value_arg(0, *cond), next}, line);
        b.next_desc = d + 1;
        return;
    }
    if (word == "else") {
        only(1);
        if (open_.empty() || open_.back().kind != Block::branch) fail(first.pos, "`else` without `if`");
        OpenBlock& b = open_.back();
        if (b.has_else) fail(first.pos, "a second `else`");
        add(opcode::block_skip, {}, line);
        body_->descriptors[b.next_desc].length = static_cast<std::uint32_t>(body_->commands.size());
        add(opcode::block_else, {}, line);
        b.has_else = true;
        b.next_desc = SIZE_MAX;
        return;
    }
    if (word == "end") {
        only(1);
        if (open_.empty()) fail(first.pos, "`end` without `if` or `loop`");
        const OpenBlock b = open_.back();
        open_.pop_back();
        const auto here = static_cast<std::uint32_t>(body_->commands.size());
        body_->descriptors[b.end_desc].length = here;
        add(b.kind == Block::loop ? opcode::loop_end : opcode::block_end, {}, line);
        return;
    }
    if (word == "loop") {
        std::vector<ArgOut> args;
        if (t[i].kind == Tok::end) {
            ArgOut endless;
            emit_integer(-1, endless.expression);
            args.push_back(std::move(endless));
        } else {
            ExprPtr count = expression(s, t, i);
            only(i);
            if (count->type == Type::string) fail(count->pos, "a loop count must be a number");
            args.push_back(value_arg(0, *count));
        }
        if (depth(Block::loop) >= max_nesting) fail(first.pos, "loops are nested deeper than 63");
        ArgOut end;
        end.id = 1; end.fixed = true;
        args.push_back(end);
        OpenBlock b;
        b.kind = Block::loop;
        b.pos = first.pos;
        b.end_desc = body_->descriptors.size() + 1;
        add(opcode::loop_begin, std::move(args), line);
        open_.push_back(b);
        return;
    }
    if (word == "break" || word == "continue") {
        std::int64_t n = 1;
        SourcePos npos = first.pos;
        if (t[i].kind != Tok::end) {
            ExprPtr e = expression(s, t, i);
            only(i);
            if (e->kind != Expr::int_lit) fail(e->pos, "the number of loops must be a constant");
            n = e->ival;
            npos = e->pos;
        }
        if (depth(Block::loop) == 0) fail(first.pos, "`" + word + "` outside a loop");
        if (n < 1 || n > depth(Block::loop)) {
            fail(npos, "there are only " + std::to_string(depth(Block::loop)) + " loop(s) to " + word + " here");
        }
        std::vector<ArgOut> args;
        if (n != 1) {
            ArgOut a;
            emit_integer(n, a.expression);
            args.push_back(std::move(a));
        }
        add(word == "break" ? opcode::loop_break : opcode::loop_continue, std::move(args), line);
        return;
    }
    if (word == "jump" || word == "call" || word == "return") {
        compile_command(s, word == "jump" ? opcode::jump : word == "call" ? opcode::call : opcode::ret, t, 1, line);
        return;
    }
    if (const VarInfo* v = lookup(s, word); v != nullptr && t.size() > 1 &&
        (is_assignment_op(t[1]) || (t[1].kind == Tok::op && t[1].text == "["))) {
        compile_assignment(s, t, line);
        return;
    }
    const int op = find_command(word);
    if (op < 0) {
        std::vector<std::string_view> candidates;
        for (const CommandDef& c : command_table()) candidates.push_back(c.name);
        for (const auto& [name, v] : globals_) candidates.push_back(name);
        for (const auto& [name, v] : s.locals) candidates.push_back(name);
        for (const char* k : {"if", "elseif", "else", "end", "loop", "break", "continue", "call", "return", "jump"}) {
            candidates.push_back(k);
        }
        fail(first.pos, "unknown command `" + word + "`" + suggestion(word, candidates));
    }
    compile_command(s, op, t, 1, line);
}

void Compiler::compile_assignment(Script& s, const std::vector<Token>& t, const Line& line) {
    std::size_t i = 0;
    ExprPtr target = expression(s, t, i);
    if (target->kind != Expr::scalar && target->kind != Expr::element) {
        fail(t[0].pos, "only a variable or an array element can be assigned");
    }
    if (!is_assignment_op(t[i])) fail(t[i].pos, "expected an assignment operator such as `=` or `+=`");
    const Token& op = t[i++];
    ExprPtr value = expression(s, t, i);
    if (t[i].kind != Tok::end) fail(t[i].pos, "unexpected `" + t[i].text + "`");
    const VarInfo& v = *target->var;
    if (v.system) {
        if (!v.writable) fail(t[0].pos, "the system variable `" + v.name + "` cannot be assigned");
        if (op.text != "=") fail(op.pos, "a system variable takes only `=`");
    }
    if (v.type == Type::string) {
        if (op.text != "=" && op.text != "+=") fail(op.pos, "a text variable takes only `=` and `+=`");
        if (value->type != Type::string) fail(value->pos, "a text variable needs text; convert the number with str()");
    } else if (value->type == Type::string) {
        fail(value->pos, "a number variable needs a number; convert the text with int() or real()");
    }
    const std::uint8_t code = operator_code(op.text);
    ArgOut left = value_arg(0, *target, code);
    left.type = 1;  // the target is evaluated with the integer evaluator for its reference
    add(opcode::assign, {std::move(left), value_arg(1, *value, code)}, line);
}

void Compiler::compile_command(Script& s, int opcode, const std::vector<Token>& t, std::size_t i,
                               const Line& line) {
    const CommandDef& cmd = command_table()[static_cast<std::size_t>(opcode)];
    std::map<int, ArgOut> args;
    std::map<int, SourcePos> given;
    std::size_t positional = 0;
    int typed_count = 0;  // call, return and thread_start: values placed by their type
    const bool typed_values = opcode == opcode::call || opcode == opcode::ret || opcode == opcode::thread_start;
    // Return takes only values, placed by their type.
    const std::vector<int> no_positional;
    const std::vector<int>& positional_ids = opcode == opcode::ret ? no_positional : cmd.positional;
    const auto param_names = [&] {
        std::vector<std::string_view> names;
        for (const ParamDef& p : cmd.params) {
            if (p.role != ParamRole::unused && p.role != ParamRole::target) names.push_back(p.name);
        }
        return names;
    };

    while (t[i].kind != Tok::end) {
        const Token& start = t[i];
        int id = -1;
        std::uint8_t op = 0;
        bool flag = false;
        if (start.kind == Tok::ident && t[i + 1].kind == Tok::op &&
            (t[i + 1].text == "=" || t[i + 1].text == "+=" || t[i + 1].text == "-=" ||
             t[i + 1].text == "*=" || t[i + 1].text == "/=")) {
            id = find_param(cmd, start.text);
            if (id < 0) {
                fail(start.pos, "`" + std::string(cmd.name) + "` has no parameter `" + start.text + "`" +
                                    suggestion(start.text, param_names()));
            }
            op = operator_code(t[i + 1].text);
            i += 2;
        } else if (start.kind == Tok::ident && find_param(cmd, start.text) >= 0 &&
                   (t[i + 1].kind == Tok::end || (t[i + 1].kind == Tok::op && t[i + 1].text == ","))) {
            id = find_param(cmd, start.text);
            flag = true;
            ++i;
        }
        const ParamDef* def = id >= 0 ? &cmd.params[static_cast<std::size_t>(id)] : nullptr;
        if (def != nullptr && (def->role == ParamRole::target || def->role == ParamRole::unused)) {
            fail(start.pos, "the parameter `" + start.text + "` cannot be given");
        }
        ExprPtr value;
        ArgOut arg;
        if (flag) {
            arg.id = id;
            emit_integer(1, arg.expression);
        } else {
            const bool wants_var = def != nullptr && def->role == ParamRole::variable;
            if (def != nullptr && def->role == ParamRole::bytes) {
                if (t[i].kind != Tok::string) fail(t[i].pos, "message text must be a text literal");
                const std::string bytes = to_sjis(t[i].text, t[i].pos);
                arg.id = id;
                arg.type = 3;
                arg.expression.assign(bytes.begin(), bytes.end());
                ++i;
            } else {
                value = expression(s, t, i, true);
                (void)wants_var;
            }
        }
        if (!flag && id < 0) {
            // A positional argument.
            if (typed_values && positional >= positional_ids.size()) {
                const Type type = value->type;
                ++typed_count;
                if (typed_count > max_call_values) fail(value->pos, "at most 10 values can be passed");
                const int k = typed_count;
                if (opcode == opcode::call) {
                    id = type == Type::integer ? call_int_param(k) : type == Type::real ? call_real_param(k) : call_text_param(k);
                } else if (opcode == opcode::ret) {
                    id = type == Type::integer ? return_int_param(k) : type == Type::real ? return_real_param(k) : return_text_param(k);
                } else {
                    id = 3 + k + (type == Type::integer ? 0 : type == Type::real ? 10 : 20);
                }
            } else {
                if (positional >= positional_ids.size()) {
                    fail(start.pos, "too many arguments for `" + std::string(cmd.name) + "`; name the parameter (" +
                                        std::to_string(positional_ids.size()) + " can be given by position)");
                }
                id = positional_ids[positional++];
            }
            def = &cmd.params[static_cast<std::size_t>(id)];
            if (def->role == ParamRole::bytes) {
                if (value->kind != Expr::str_lit) fail(value->pos, "message text must be a text literal");
                arg.id = id;
                arg.type = 3;
                arg.expression.assign(value->sval.begin(), value->sval.end());
                value.reset();
            }
        }
        if (value) {
            const std::string pname(def->name);
            switch (def->role) {
            case ParamRole::number:
                if (value->type == Type::string) fail(value->pos, "parameter `" + pname + "` takes a number, not text");
                if (value->kind == Expr::whole) fail(value->pos, "parameter `" + pname + "` takes a number, not a whole array");
                break;
            case ParamRole::text:
            case ParamRole::label:
                if (value->type != Type::string) fail(value->pos, "parameter `" + pname + "` takes text; convert a number with str()");
                break;
            case ParamRole::variable:
                if (value->kind != Expr::scalar && value->kind != Expr::element && value->kind != Expr::whole) {
                    fail(value->pos, "parameter `" + pname + "` takes a variable to store into");
                }
                break;
            default:
                break;
            }
            if ((opcode == opcode::dim_int || opcode == opcode::dim_float || opcode == opcode::dim_string) && id == 0) {
                const Type want = opcode == opcode::dim_int ? Type::integer : opcode == opcode::dim_float ? Type::real : Type::string;
                if (value->kind != Expr::element && value->kind != Expr::scalar) {
                    fail(value->pos, "give the variable with its new sizes, as in `name[10, 20]`");
                }
                if (value->var->system) fail(value->pos, "a system variable cannot be redefined");
                if (value->var->type != want) {
                    fail(value->pos, "`" + value->var->name + "` is declared " + type_name(value->var->type) +
                                         "; " + std::string(cmd.name) + " would change its type");
                }
            }
            if (opcode == opcode::jump && id == 0 && value->type != Type::string) {
                fail(value->pos, "jump needs a label (*NAME) or text");
            }
            arg = value_arg(id, *value, op);
        }
        if (given.count(id) != 0) fail(start.pos, "the parameter `" + std::string(cmd.params[static_cast<std::size_t>(id)].name) + "` is given twice");
        given[id] = start.pos;
        arg.id = id;
        args[id] = std::move(arg);
        if (t[i].kind == Tok::end) break;
        if (!(t[i].kind == Tok::op && t[i].text == ",")) fail(t[i].pos, "expected `,` between arguments");
        ++i;
        if (t[i].kind == Tok::end) fail(t[i].pos, "expected an argument after `,`");
    }
    if ((opcode == opcode::jump || opcode == opcode::call) && args.count(0) == 0) {
        fail(t[0].pos, std::string(cmd.name) + " needs a label");
    }
    if (opcode == opcode::jump && args.size() != 1) fail(t[0].pos, "jump takes only a label");
    std::vector<ArgOut> ordered;
    // The jump and call loaders read the label from the first descriptor.
    for (auto& [id, a] : args) ordered.push_back(std::move(a));
    if (ordered.size() > 255) fail(t[0].pos, "too many arguments");
    add(opcode, std::move(ordered), line);
}

void Compiler::compile_message(Script& s, const Line& line) {
    const std::string_view text = line.text;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (text[i] == '>') {
        ++i;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    }
    SourcePos base = pos_of(line);
    const auto column_at = [&](std::size_t byte) {
        int col = 1;
        for (std::size_t k = 0; k < byte; ++k) {
            if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) ++col;
        }
        return col;
    };
    std::string segment;       // UTF-8 text waiting to be emitted
    std::size_t segment_start = i;
    bool continues = false;
    const auto flush = [&] {
        if (segment.empty()) return;
        SourcePos p = base;
        p.column = column_at(segment_start);
        std::size_t bad = 0;
        std::optional<std::string> bytes = codec_.to_sjis(segment, bad);
        if (!bytes) {
            // Point at the offending character: find it in the line from the segment start.
            p.column += static_cast<int>(std::count_if(segment.begin(), segment.begin() + static_cast<std::ptrdiff_t>(bad),
                                                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
            to_sjis(segment.substr(bad), p);
        }
        ArgOut a;
        a.type = 3;
        a.expression.assign(bytes->begin(), bytes->end());
        add(opcode::message_text, {std::move(a)}, line);
        segment.clear();
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == ';') break;
        if (c == '\\') {
            if (i + 1 >= text.size() || trim(text.substr(i + 1)).empty() || text[i + 1] == ';') {
                continues = true;
                break;
            }
            if (segment.empty()) segment_start = i;
            segment += text[i + 1];
            i += 2;
            continue;
        }
        if (c == '{') {
            flush();
            const std::size_t close = text.find('}', i);
            if (close == std::string_view::npos) {
                SourcePos p = base;
                p.column = column_at(i);
                fail(p, "`{` without its closing `}` (write `\\{` for the character)");
            }
            std::vector<Token> t = tokenize(base, i + 1, close);
            std::size_t k = 0;
            if (t[0].kind == Tok::end) {
                SourcePos p = base;
                p.column = column_at(i);
                fail(p, "an empty `{}` in a message");
            }
            ExprPtr e = expression(s, t, k);
            if (t[k].kind != Tok::end) fail(t[k].pos, "unexpected `" + t[k].text + "` in a message value");
            add(opcode::message_value, {value_arg(0, *e)}, line);
            i = close + 1;
            segment_start = i;
            continue;
        }
        if (segment.empty()) segment_start = i;
        segment += c;
        ++i;
    }
    while (!segment.empty() && (segment.back() == ' ' || segment.back() == '\t')) segment.pop_back();
    flush();
    message_open_ = continues;
    if (!continues) {
        // The message position: the message's number in this script, then the script number.
        ArgOut position;
        position.fixed = true;
        ++message_count_;
        position.id = static_cast<int>(message_count_ & 0xFF);
        position.length = static_cast<std::uint32_t>(script_number_);
        ArgOut& p = position;
        p.type = static_cast<std::uint8_t>(message_count_ >> 16);
        p.op = static_cast<std::uint8_t>(message_count_ >> 24);
        add(opcode::message_end, {std::move(position)}, line);
        // The descriptor's unused byte carries bits 8..15 of the message number.
        body_->descriptors.back().unused = static_cast<std::uint8_t>(message_count_ >> 8);
    }
}

// --- output --------------------------------------------------------------------------------

std::vector<NamedFile> Compiler::run() {
    for (std::size_t n = 0; n < in_.scripts.size(); ++n) load_script(in_.scripts[n], static_cast<int>(n));
    for (Script& s : scripts_) {
        for (const Line& line : s.lines) {
            if (is_message_line(line.text)) continue;
            const std::string first = trim(line.text).substr(0, 7);
            if (first.rfind("global", 0) != 0 && first.rfind("local", 0) != 0) continue;
            std::vector<Token> t = tokenize(pos_of(line));
            if (t[0].kind == Tok::ident && (t[0].text == "global" || t[0].text == "local")) declare(s, t, line);
        }
    }
    for (Script& s : scripts_) compile_script(s);
    for (const auto& [name, pos] : label_refs_) {
        if (label_pos_.count(name) != 0) continue;
        std::vector<std::string_view> candidates;
        for (const auto& [known, p] : label_pos_) candidates.push_back(known);
        fail(pos, "unknown label *" + name + suggestion(name, candidates));
    }
    if (in_.require_system_start && label_pos_.count("SYSTEM_START") == 0) {
        CompileFailure f;
        f.error.file = in_.scripts.empty() ? std::string("(project)") : in_.scripts.front().name;
        f.error.message = "the project has no label *SYSTEM_START, where the SYSTEM thread starts";
        throw f;
    }
    return output();
}

std::vector<NamedFile> Compiler::output() {
    std::vector<NamedFile> files;
    const auto put = [&](std::string_view name, std::vector<std::uint8_t> data) {
        files.push_back({std::string(name), std::move(data)});
    };

    ConfigFile config = in_.settings.config;
    put(compiled_names::configuration, write_config_file(config));

    std::vector<ErrorText> texts;
    for (const DefaultErrorText& d : default_error_texts()) {
        std::string text;
        if (std::optional<std::string_view> fixed = fixed_error_text(d.number)) {
            text = std::string(*fixed);
        } else if (auto it = in_.settings.error_texts.find(d.number); it != in_.settings.error_texts.end()) {
            text = host::utf8_to_sjis(it->second);
        } else {
            text = host::utf8_to_sjis(d.text);
        }
        texts.push_back({d.number, std::move(text)});
    }
    for (const auto& [number, text] : in_.settings.error_texts) {
        const bool known = std::any_of(texts.begin(), texts.end(), [n = number](const ErrorText& e) { return e.number == n; });
        if (!known && texts.size() < error_text_entries_used) texts.push_back({number, host::utf8_to_sjis(text)});
    }
    put(compiled_names::error_texts, write_error_text_file(texts));

    CommandDefinitionsFile defs;
    for (const CommandDef& c : command_table()) {
        CommandDefinition d;
        d.name = std::string(c.name);
        for (const ParamDef& p : c.params) d.args.push_back({std::string(p.name), static_cast<std::uint8_t>(p.eval()), p.check});
        defs.commands.push_back(std::move(d));
    }
    for (std::size_t k = 0; k < crt_error_text_count; ++k) defs.crt_error_texts[k] = std::string(crt_error_texts()[k]);
    for (std::size_t k = 0; k < input_code_map_size; ++k) {
        const std::uint16_t code = input_code_map()[k].code;
        defs.input_code_map[k] = static_cast<std::uint8_t>(code > 255 ? 255 : code);
    }
    put(compiled_names::commands, write_command_definitions_file(defs));

    VariableCountFile count;
    count.variable_count = static_cast<std::uint32_t>(std::max(next_variable_ - 1, system_variable_limit - 1));
    count.second_count = static_cast<std::uint32_t>(project_variables_);
    put(compiled_names::variable_count, write_variable_count_file(count));

    std::vector<ScriptListEntry> list;
    for (const Script& s : scripts_) {
        std::string name = host::utf8_to_sjis(s.name);
        std::replace(name.begin(), name.end(), '/', '\\');
        list.push_back({static_cast<std::uint32_t>(s.number), name});
    }
    put(compiled_names::script_list, write_script_list_file(list));

    std::vector<Declaration> decls;
    for (const SystemVariable& sv : system_variables()) {
        Declaration d;
        d.scope = scope_global;
        d.number = static_cast<std::uint16_t>(sv.number);
        d.type = sv.type;
        if (sv.selector_size != 0) d.dims = {sv.selector_size};
        if (sv.type == VarType::string) emit_text("", d.string_expression);
        decls.push_back(std::move(d));
    }
    decls.insert(decls.end(), declarations_.begin(), declarations_.end());
    put(compiled_names::variables, write_declaration_file(decls));

    put(compiled_names::labels, write_label_file(make_label_file(labels_)));

    for (std::size_t n = 0; n < bodies_.size(); ++n) {
        put(script_body_name(static_cast<int>(n)), write_script_body_file(bodies_[n]));
    }

    SymbolFile symbols;
    for (const Script& s : scripts_) symbols.scripts[s.number] = s.name;
    for (const VarInfo& v : vars_) {
        if (!v.system) symbols.variables[v.number] = {v.name, type_name(v.type), v.script};
    }
    for (const LabelRecord& l : labels_) symbols.labels.push_back({host::sjis_to_utf8(l.name), l.script, l.command});
    put(symbol_file_name, write_symbol_file(symbols));
    return files;
}

}  // namespace

std::vector<NamedFile> compile(const CompileInput& input) {
    Compiler c(input);
    return c.run();
}

}  // namespace nv::nvcom
