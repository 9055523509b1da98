// The dim commands (dim_int, dim_float, dim_string) redefine a variable with new sizes. Their
// first argument is the variable with the new sizes in brackets: values checked as sizes, not as
// subscripts into the declared array. The arrays that a dim command or array_op's resize gives
// new sizes anywhere in the project are marked before the code is compiled, so that a constant
// subscript past their declared size is left to the engine's check when the script runs.
#include "tools/nvcom/compiler_state.h"

namespace nv::nvcom::detail {

namespace {

bool is_argument_operator(const Token& t) {
    return t.kind == Tok::op && (t.text == "=" || t.text == "+=" || t.text == "-=" || t.text == "*=" || t.text == "/=");
}

// Index of the token that names the variable of parameter 0 (the variable of a dim, the source
// of array_op), found as compile_command assigns arguments: named, or else the first positional
// argument; 0 when neither is given.
std::size_t first_variable_token(const CommandDef& cmd, const std::vector<Token>& t) {
    std::size_t i = 1;
    while (t[i].kind != Tok::end) {
        const bool named = t[i].kind == Tok::ident && is_argument_operator(t[i + 1]);
        const bool flag = t[i].kind == Tok::ident && find_param(cmd, t[i].text) >= 0 &&
                          (t[i + 1].kind == Tok::end || (t[i + 1].kind == Tok::op && t[i + 1].text == ","));
        if (named && find_param(cmd, t[i].text) == 0) return i + 2;
        if (!named && !flag) return i;
        int depth = 0;
        for (; t[i].kind != Tok::end; ++i) {
            if (t[i].kind != Tok::op) continue;
            if (t[i].text == "[" || t[i].text == "(") ++depth;
            else if (t[i].text == "]" || t[i].text == ")") --depth;
            else if (t[i].text == "," && depth == 0) break;
        }
        if (t[i].kind == Tok::end) break;
        ++i;
    }
    return 0;
}

// Whether array_op is given `resize`, by name with a value or alone.
bool has_resize_argument(const std::vector<Token>& t) {
    for (std::size_t i = 1; t[i].kind != Tok::end; ++i) {
        const Token& after = t[i + 1];
        const bool ends_argument = after.kind == Tok::end || (after.kind == Tok::op && after.text == ",");
        if (t[i].kind == Tok::ident && t[i].text == "resize" && (is_argument_operator(after) || ends_argument)) return true;
    }
    return false;
}

// A number the compiler can compute: literals and operators on them.
bool is_constant_number(const Expr& e) {
    bool constant = true;
    for_each_node(e, [&constant](const Expr& n) {
        constant = constant && (n.kind == Expr::int_lit || n.kind == Expr::real_lit ||
                                n.kind == Expr::unary || n.kind == Expr::binary);
        return constant;
    });
    return constant;
}

}  // namespace

void Compiler::mark_resized_arrays() {
    for (Script& s : scripts_) {
        for (std::size_t n = 0; n < s.lines.size(); ++n) {
            const std::string start = trim(s.lines[n].text);
            if (is_message_line(start) || (start.rfind("dim_", 0) != 0 && start.rfind("array_op", 0) != 0)) continue;
            std::vector<Token> t;
            try {
                t = statement_tokens(s, n);
            } catch (const CompileFailure&) {
                continue;  // reported when the statement is compiled, in source order
            }
            const int opcode = t[0].kind == Tok::ident ? find_command(t[0].text) : -1;
            if (!is_dim_command(opcode) && !(opcode == opcode::array_op && has_resize_argument(t))) continue;
            const std::size_t at = first_variable_token(command_table()[static_cast<std::size_t>(opcode)], t);
            if (at == 0 || t[at].kind != Tok::ident) continue;
            if (VarInfo* v = declared_variable(s, t[at].text)) v->resized = true;
        }
    }
}

ExprPtr Compiler::dim_target(const Script& s, const std::vector<Token>& t, std::size_t& i) {
    ExpressionParser p(
        t, i, [this, &s](const std::string& name) { return lookup(s, name); },
        [this](const std::string& text, const SourcePos& pos) { return to_sjis(text, pos); });
    ExprPtr e = p.sized_variable();
    note_labels(*e);
    return e;
}

void Compiler::check_dim_argument(int opcode, int id, const Expr& value) {
    const std::string command(command_table()[static_cast<std::size_t>(opcode)].name);
    const Type want = opcode == opcode::dim_int ? Type::integer : opcode == opcode::dim_float ? Type::real : Type::string;
    if (id == 1) {
        if (value.kind == Expr::whole) fail(value.pos, "the value of " + command + " cannot be a whole array");
        if (want == Type::string && value.type != Type::string) {
            fail(value.pos, command + " needs a text value; convert the number with str()");
        }
        if (want != Type::string && value.type == Type::string) {
            fail(value.pos, command + " needs a number value; convert the text with int() or real()");
        }
        return;
    }
    if (id != 0) return;
    const VarInfo& v = *value.var;
    if (v.system) fail(value.pos, "a system variable cannot be redefined");
    if (v.type != want) {
        fail(value.pos, "`" + v.name + "` is declared " + type_name(v.type) + "; " + command +
                            " would change its type");
    }
    // The compiler checks every subscript list against the declared number of dimensions, so a
    // dim keeps that number.
    if (v.dims.empty() && !value.kids.empty()) fail(value.pos, "`" + v.name + "` is not an array");
    if (value.kids.size() != v.dims.size()) {
        fail(value.pos, "`" + v.name + "` has " + std::to_string(v.dims.size()) + " dimension(s), but " +
                            std::to_string(value.kids.size()) + " size(s) are given");
    }
    std::int64_t elements = 1;
    for (const auto& size_expr : value.kids) {
        if (!is_constant_number(*size_expr)) continue;
        const std::int64_t size = evaluate_constant(*size_expr).i;
        if (size < 1) fail(size_expr->pos, "an array size must be at least 1");
        if (size > max_elements || (elements *= size) > max_elements) {
            fail(size_expr->pos, "an array may hold at most 4000000 elements");
        }
    }
}

}  // namespace nv::nvcom::detail
