// Global and script-local variable declarations, and variable lookup.
#include "tools/nvcom/compiler_state.h"

namespace nv::nvcom::detail {

// Returns the one VarInfo kept for a system variable. The first request builds it from the
// SystemVariable entry and stores its address in system_vars_ under the variable's number, so
// every later lookup of that number returns the same entry.
const VarInfo* Compiler::system_var(const SystemVariable& sv) {
    auto it = system_vars_.find(sv.number);
    if (it != system_vars_.end()) return it->second;
    VarInfo& v = vars_.emplace_back();
    v.name = sv.name;
    v.number = sv.number;
    v.type = sv.type == VarType::integer ? Type::integer : sv.type == VarType::real ? Type::real : Type::string;
    // A selector size of 0 leaves dims empty, so the variable is a scalar. Any other size makes it
    // a one-dimensional array of that many elements.
    if (sv.selector_size != 0) v.dims = {sv.selector_size};
    v.system = true;
    v.writable = sv.writable;
    system_vars_[sv.number] = &v;
    return &v;
}

// Finds only variables declared in the project. The script's locals are searched before the
// globals, and nullptr comes back when neither holds the name.
VarInfo* Compiler::declared_variable(const Script& s, std::string_view name) {
    if (auto it = s.locals.find(name); it != s.locals.end()) return it->second;
    if (auto it = globals_.find(name); it != globals_.end()) return it->second;
    return nullptr;
}

const VarInfo* Compiler::lookup(const Script& s, const std::string& name) {
    if (const VarInfo* v = declared_variable(s, name)) return v;
    // Declared names are searched before system names. A system variable's VarInfo is created on
    // first use through system_var, and an unknown name gives nullptr.
    if (const SystemVariable* sv = find_system_variable(name)) return system_var(*sv);
    return nullptr;
}

// Parses one declaration line. t[0] is "global" for a project variable and anything else for a
// script-local one. t[1] is the type, followed by comma-separated names, each with optional
// bracketed sizes and an optional `= value`. Each name gets a new VarInfo, a Declaration record
// and an entry in globals_ or s.locals, and any error throws through fail.
void Compiler::declare(Script& s, const std::vector<Token>& t, const Line& line) {
    const bool global = t[0].text == "global";
    // An include file of global declarations may be included by many scripts: the globals are
    // the project's, declared once.
    if (global && !declared_lines_.insert({*line.file, line.line}).second) return;
    std::size_t i = 1;
    if (t[i].kind != Tok::ident || (t[i].text != "int" && t[i].text != "real" && t[i].text != "str")) {
        fail(t[i].pos, "expected the type: int, real or str");
    }
    const Type type = t[i].text == "int" ? Type::integer : t[i].text == "real" ? Type::real : Type::string;
    ++i;
    for (;;) {
        const Token& name = t[i];
        if (name.kind != Tok::ident) fail(name.pos, "expected a variable name");
        // A name may not be a keyword, a command, a system variable or "eval_only".
        if (keywords.count(name.text) != 0 || find_command(name.text) >= 0 ||
            find_system_variable(name.text) != nullptr || name.text == "eval_only") {
            fail(name.pos, "`" + name.text + "` is the name of a command, keyword or system variable");
        }
        const VarInfo* previous = nullptr;
        if (auto it = globals_.find(name.text); it != globals_.end()) previous = it->second;
        if (auto it = s.locals.find(name.text); it != s.locals.end()) previous = it->second;
        // A global and a local share one namespace. A name already taken in either place is
        // refused, and the message points at the earlier declaration.
        if (previous != nullptr) {
            fail(name.pos, "`" + name.text + "` is already declared at " + *previous->pos.file + ":" +
                               std::to_string(previous->pos.line));
        }
        ++i;
        std::vector<std::uint32_t> dims;
        // Running product of the sizes. Each size is compared with max_elements before it is
        // multiplied in, so the product is only ever formed from factors no larger than that
        // limit.
        std::int64_t elements = 1;
        // `a[2][3]` and `a[2,3]` both give dims {2, 3}. Each bracket group appends to the same
        // list.
        while (t[i].kind == Tok::op && t[i].text == "[") {
            ++i;
            for (;;) {
                ExprPtr e = expression(s, t, i);
                // A size must be an integer expression without variables, so that
                // evaluate_constant can fold it, for example `[4*2]` gives 8.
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
            // The dimension count is checked after each closed bracket group.
            if (dims.size() > static_cast<std::size_t>(max_dimensions)) {
                fail(name.pos, "an array may have at most 8 dimensions");
            }
        }
        // A variable's number must fit the 16-bit number field of Declaration and the two-byte
        // number in a variable token.
        if (next_variable_ > 0xFFFF) fail(name.pos, "too many variables (at most 64536)");
        VarInfo& v = vars_.emplace_back();
        v.name = name.text;
        v.number = next_variable_++;
        v.type = type;
        v.dims = dims;
        // -1 marks a global in VarInfo. In the Declaration, a global has script 0 and is told
        // apart by its scope.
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
                // A text initial value is kept as compiled expression bytes, not folded. For
                // example `"a" + "b"` stores two M tokens and a '+' token.
                emit_expression(*e, d.string_expression);
                if (d.string_expression.size() > 0xFFFF) fail(e->pos, "the initial value is too long");
            } else {
                if (e->type == Type::string) fail(e->pos, "the initial value of a number variable must be a number");
                const ConstValue c = evaluate_constant(*e);
                // A number is stored both ways. A real 2.7 gives int_value 2 (truncated by the
                // cast) and real_value 2.7, and an int 5 gives 5 and 5.0.
                d.int_value = c.is_real ? static_cast<std::int64_t>(c.r) : c.i;
                d.real_value = c.is_real ? c.r : static_cast<double>(c.i);
            }
        } else if (type == Type::string) {
            // A str declared without a value still carries an expression: the empty text.
            emit_text("", d.string_expression);
        }
        declarations_.push_back(std::move(d));
        ++project_variables_;
        // The name is registered only after its initial value is parsed. A value that names the
        // variable itself is therefore an unknown variable.
        if (global) globals_[v.name] = &v;
        else s.locals[v.name] = &v;
        // An end token finishes the line. A comma starts another name of the same type.
        if (t[i].kind == Tok::end) return;
        if (!(t[i].kind == Tok::op && t[i].text == ",")) fail(t[i].pos, "expected `,` or the end of the line");
        ++i;
    }
}

}  // namespace nv::nvcom::detail
