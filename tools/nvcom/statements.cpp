// Statements: labels, blocks, loops, assignments, and the command records they become.
#include "tools/nvcom/compiler_state.h"

namespace nv::nvcom::detail {

// When conversion fails, bad is the byte offset of the first character that could not be
// converted. Its length is taken from the lead byte (4, 3, 2 or 1 bytes), so the message shows the
// whole character.
std::string Compiler::to_sjis(const std::string& utf8, const SourcePos& pos) {
    std::size_t bad = 0;
    std::optional<std::string> out = codec_.to_sjis(utf8, bad);
    if (!out) {
        std::size_t n = 1;
        const auto c = static_cast<unsigned char>(utf8[bad]);
        n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (starts_with_halfwidth_katakana(std::string_view(utf8).substr(bad))) {
            fail(pos, "the half-width katakana `" + utf8.substr(bad, n) +
                          "` cannot be used in texts (the engine would read it as the first byte of a "
                          "two-byte character); use full-width katakana");
        }
        fail(pos, "the character `" + utf8.substr(bad, n) + "` has no Shift-JIS form");
    }
    return *out;
}

// Parses an expression from t starting at i and moves i past it. Names resolve through lookup for
// script s, text literals are converted to Shift-JIS, and every label the expression mentions is
// appended to label_refs_ with its position.
ExprPtr Compiler::expression(const Script& s, const std::vector<Token>& t, std::size_t& i, bool allow_whole) {
    ExpressionParser p(
        t, i, [this, &s](const std::string& name) { return lookup(s, name); },
        [this](const std::string& text, const SourcePos& pos) { return to_sjis(text, pos); });
    ExprPtr e = p.parse(allow_whole);
    note_labels(*e);
    return e;
}

void Compiler::note_labels(const Expr& e) {
    for_each_node(e, [this](const Expr& n) {
        if (!n.label.empty()) label_refs_.emplace_back(n.label, n.pos);
        return true;
    });
}

// Builds a non-fixed argument whose expression bytes are emitted now; add later copies them into
// the body's expression pool.
ArgOut Compiler::value_arg(int id, const Expr& e, std::uint8_t op) {
    ArgOut a;
    a.id = id;
    a.type = type_code(e);
    a.op = op;
    emit_expression(e, a.expression);
    return a;
}

// Counts the open blocks of one kind. With a loop inside an if inside a loop, depth(Block::loop)
// is 2 and depth(Block::branch) is 1.
int Compiler::depth(Block kind) const {
    return static_cast<int>(std::count_if(open_.begin(), open_.end(), [kind](const OpenBlock& b) { return b.kind == kind; }));
}

// Appends one command record, its script line and one descriptor per argument, in argument order.
// A fixed argument keeps its own length and offset, which hold a command index patched in later.
// Any other argument has its bytes copied to the end of the shared pool, and its descriptor points
// at them. This order is what lets if, elseif and loop compute a descriptor index before calling
// add.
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

// The tokens of the statement that starts at line n; n moves to its last line, since a line
// ending in a comma continues on the next line.
std::vector<Token> Compiler::statement_tokens(const Script& s, std::size_t& n) {
    std::vector<Token> t = tokenize(pos_of(s.lines[n]));
    // t[size - 2] is the last token before the end token. When it is a comma, the end token is
    // dropped and the next line's tokens are appended, unless that next line is a message line.
    while (t.size() >= 2 && t[t.size() - 2].kind == Tok::op && t[t.size() - 2].text == "," &&
           n + 1 < s.lines.size() && !is_message_line(s.lines[n + 1].text)) {
        t.pop_back();
        std::vector<Token> more = tokenize(pos_of(s.lines[++n]));
        t.insert(t.end(), more.begin(), more.end());
    }
    return t;
}

// Starts a new body and resets the per-script state, so open blocks, messages and the current
// label never carry over between scripts. label_pos_ and labels_ are not reset, so a label name
// must be unique across all scripts.
void Compiler::compile_script(Script& s) {
    ScriptBody& body = bodies_.emplace_back();
    body_ = &body;
    open_.clear();
    message_count_ = 0;
    message_open_ = false;
    script_number_ = s.number;
    current_label_.clear();
    for (std::size_t n = 0; n < s.lines.size(); ++n) {
        const Line& line = s.lines[n];
        if (is_message_line(line.text)) {
            compile_message(s, line);
            continue;
        }
        std::vector<Token> t = statement_tokens(s, n);
        if (t[0].kind == Tok::end) continue;
        // A message ending in `\` must be followed directly by another message line.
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
    // A label must stand alone and must be unique. It is recorded with the index of the next
    // command and with the if and loop depths at that point.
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
        // The label points at the next command to be added: index 5 when five commands already
        // exist.
        l.command = static_cast<std::uint32_t>(body_->commands.size());
        l.script = static_cast<std::uint16_t>(s.number);
        l.block_depth = static_cast<std::uint8_t>(depth(Block::branch));
        l.loop_depth = static_cast<std::uint8_t>(depth(Block::loop));
        labels_.push_back(std::move(l));
        current_label_ = first.text;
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
            // block_if gets three arguments. d is the descriptor count before add, so the next and
            // end targets are descriptors d + 1 and d + 2, which are patched later at elseif or
            // else and at end.
            add(opcode::block_if, {value_arg(0, *cond), next, end}, line);
            b.next_desc = d + 1;
            b.end_desc = d + 2;
            open_.push_back(b);
            return;
        }
        if (open_.empty() || open_.back().kind != Block::branch) fail(first.pos, "`elseif` without `if`");
        OpenBlock& b = open_.back();
        if (b.has_else) fail(first.pos, "`elseif` after `else`");
        // block_skip closes the previous branch. The pending next target is then set to the index
        // of the block_else added below: with commands 0 to 9 already present, block_skip becomes
        // 10 and the target becomes 11.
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
        // After else there is no further test whose target needs patching, and SIZE_MAX marks
        // that.
        b.next_desc = SIZE_MAX;
        return;
    }
    if (word == "end") {
        only(1);
        if (open_.empty()) fail(first.pos, "`end` without `if` or `loop`");
        // Taken as a copy, because pop_back ends the element in open_.
        const OpenBlock b = open_.back();
        open_.pop_back();
        const auto here = static_cast<std::uint32_t>(body_->commands.size());
        // The end target is the index of the block_end or loop_end command that is about to be
        // added.
        body_->descriptors[b.end_desc].length = here;
        add(b.kind == Block::loop ? opcode::loop_end : opcode::block_end, {}, line);
        return;
    }
    if (word == "loop") {
        std::vector<ArgOut> args;
        // A bare `loop` emits the integer -1 as its count.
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
        // The fixed end argument comes second, so its descriptor lies one past the current count.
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
            // The count must be a literal so that it can be checked against the open loops now:
            // `break 2` is accepted inside two loops and fails inside one.
            if (e->kind != Expr::int_lit) fail(e->pos, "the number of loops must be a constant");
            n = e->ival;
            npos = e->pos;
        }
        if (depth(Block::loop) == 0) fail(first.pos, "`" + word + "` outside a loop");
        if (n < 1 || n > depth(Block::loop)) {
            fail(npos, "there are only " + std::to_string(depth(Block::loop)) + " loop(s) to " + word + " here");
        }
        std::vector<ArgOut> args;
        // A count of 1 emits no argument.
        if (n != 1) {
            ArgOut a;
            emit_integer(n, a.expression);
            args.push_back(std::move(a));
        }
        add(word == "break" ? opcode::loop_break : opcode::loop_continue, std::move(args), line);
        return;
    }
    if (word == "message_end") {
        only(1);
        end_message(line);
        return;
    }
    if (word == "jump" || word == "call" || word == "return") {
        compile_command(s, word == "jump" ? opcode::jump : word == "call" ? opcode::call : opcode::ret, t, 1, line);
        return;
    }
    // A known variable followed by an assignment operator or by `[` starts an assignment; a
    // variable name used any other way falls through to the command lookup.
    if (const VarInfo* v = lookup(s, word); v != nullptr && t.size() > 1 &&
        (is_assignment_op(t[1]) || (t[1].kind == Tok::op && t[1].text == "["))) {
        compile_assignment(s, t, line);
        return;
    }
    const int op = find_command(word);
    if (op < 0) {
        // Suggestions are drawn from the command names, the global and local variables and the
        // block words.
        std::vector<std::string_view> candidates;
        for (const CommandDef& c : command_table()) candidates.push_back(c.name);
        for (const auto& [name, v] : globals_) candidates.push_back(name);
        for (const auto& [name, v] : s.locals) candidates.push_back(name);
        for (const char* k : {"if", "elseif", "else", "end", "loop", "break", "continue", "call", "return", "jump"}) {
            candidates.push_back(k);
        }
        fail(first.pos, "unknown command `" + word + "`" + suggestion(word, candidates));
    }
    // Commands that are in the table but not implemented are refused at compile time.
    if (!command_table()[static_cast<std::size_t>(op)].implemented) {
        fail(first.pos, "`" + word + "` is not available yet: this version of nerivo cannot run it");
    }
    compile_command(s, op, t, 1, line);
}

// The target is parsed as an ordinary expression and must be a plain variable or an array element.
// A system variable must be writable and takes only `=`. A text variable takes `=` or `+=` with
// text, and a number variable refuses text.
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
    // The same operator code is put on both arguments.
    const std::uint8_t code = operator_code(op.text);
    ArgOut left = value_arg(0, *target, code);
    left.type = 1;  // the target is evaluated with the integer evaluator for its reference
    add(opcode::assign, {std::move(left), value_arg(1, *value, code)}, line);
}

}  // namespace nv::nvcom::detail
