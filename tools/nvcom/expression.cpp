/*
 * Turns token lists into typed Expr trees and writes them out as the engine's postfix token bytes.
 * The ExpressionParser goes from binary to unary, then primary, then variable. binary handles
 * precedence with explicit stacks, NestingLevel bounds how deep parentheses, conversions and unary
 * operators may go, and parse adds the integer-operator check once a real value takes part.
 * emit_expression writes tokens made of an opcode byte, a two-byte little-endian operand length
 * and the operand, and evaluate_constant folds trees of literals and operators into a value. Every
 * traversal, including Expr's destructor, uses a work list, so a long operator chain cannot
 * overflow the stack.
 */
#include "tools/nvcom/expression.h"

#include <cstring>
#include <limits>
#include <span>

namespace nv::nvcom {

const char* type_name(Type t) {
    switch (t) {
    case Type::integer: return "int";
    case Type::real: return "real";
    default: return "str";
    }
}

// The sigil is the first byte of a variable token's operand. Any type other than integer and real
// counts as text.
char sigil_of(Type t) {
    switch (t) {
    case Type::integer: return '%';
    case Type::real: return '!';
    default: return '$';
    }
}

namespace {

// Holds an operator's spelling in source, the one-byte opcode emit_expression writes for it, and
// its precedence level.
struct BinaryOp {
    const char* source;
    char token;
    int level;
};

// Lowest precedence first; a higher level binds more tightly.
constexpr BinaryOp binary_ops[] = {
    {"||", 'O', 0}, {"&&", 'A', 1}, {"|", '|', 2}, {"^", '^', 3}, {"&", '&', 4},
    {"==", '=', 5}, {"!=", '!', 5}, {"<", '<', 6},  {"<=", 'S', 6}, {">", '>', 6},
    {">=", 'Z', 6}, {"+", '+', 7},  {"-", '-', 7},  {"*", '*', 8},  {"/", '/', 8},
    {"%", '%', 8},
};

const BinaryOp* find_binary(const Token& t) {
    // Only operator tokens can continue a chain. nullptr tells binary that the operands have
    // ended.
    if (t.kind != Tok::op) return nullptr;
    for (const BinaryOp& op : binary_ops) {
        if (t.text == op.source) return &op;
    }
    return nullptr;
}

char binary_token(const std::string& source) {
    for (const BinaryOp& op : binary_ops) {
        if (source == op.source) return op.token;
    }
    return ',';  // not reached: the parser makes binary nodes only of these operators
}

// Visits `e` and every node below it in source order with a work list, not by recursion: a
// chain such as a + b + c ... is a tree as deep as it is long. enter(node) comes before the
// node's operands and returns false to leave them out; leave(node) comes after them.
template <class Enter, class Leave>
void walk(const Expr& e, Enter&& enter, Leave&& leave) {
    // When operands_done is false, enter has not yet run for the node. When it is true, the entry
    // is the marker that calls leave.
    struct Step {
        const Expr* node;
        bool operands_done;
    };
    std::vector<Step> pending = {{&e, false}};
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        if (step.operands_done) {
            leave(*step.node);
            continue;
        }
        if (!enter(*step.node)) continue;
        // The leave marker is pushed below the kids, so it pops after all of them. The kids are
        // pushed in reverse so the first one pops first. For a+b the pending list gives a, then b,
        // then leave(+).
        pending.push_back({step.node, true});
        const auto& kids = step.node->kids;
        for (auto k = kids.rbegin(); k != kids.rend(); ++k) pending.push_back({k->get(), false});
    }
}

// One level of nesting, open while its operand is parsed. Each level costs the parser a few
// nested calls (unary, primary, binary), so the limit bounds its stack.
class NestingLevel {
public:
    NestingLevel(int& nesting, const SourcePos& pos) : nesting_(nesting) {
        // Fails when more than max_expression_nesting levels are already open. Otherwise the level
        // stays counted until the destructor closes it.
        if (nesting_ > max_expression_nesting) {
            fail(pos, "expressions nest too deeply (at most " + std::to_string(max_expression_nesting) +
                          " levels of parentheses, subscripts, conversions and unary operators)");
        }
        ++nesting_;
    }
    // Closing the level in the destructor keeps the counter balanced on every return from unary.
    ~NestingLevel() { --nesting_; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

private:
    int& nesting_;
};

bool is_integer_only(std::string_view op) {
    // "~" appears here for unary operators; the other four are binary.
    return op == "%" || op == "&" || op == "|" || op == "^" || op == "~";
}

// In real arithmetic the engine leaves % & | ^ without effect, so an expression computed in
// real arithmetic may not use them.
void check_integer_ops(const Expr& root) {
    for_each_node(root, [](const Expr& e) {
        if ((e.kind == Expr::binary || e.kind == Expr::unary) && is_integer_only(e.op)) {
            fail(e.pos, "operator " + e.op +
                            " needs integer arithmetic, but this expression is computed in real "
                            "arithmetic because it uses a real value");
        }
        // Returning false skips the subscripts below an element, so % inside a subscript is
        // allowed even in a real expression.
        return e.kind != Expr::element;  // subscripts always use integer arithmetic
    });
}

// The operand of a text token: a delimiter, the text, the delimiter.
std::vector<std::uint8_t> text_operand(std::string_view sjis) {
    // The engine turns "\\" into one backslash, so single-byte backslashes are doubled; trail
    // bytes of two-byte characters are copied without inspection and stay as they are.
    std::string body;
    // Records only single-byte characters, which are the bytes a delimiter must avoid. A byte of
    // 0x81 or more together with the byte after it forms one character and is left out.
    bool present[256] = {};
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(sjis[i]);
        // A byte of 0x81 or more in the last position has no trail byte and is handled as a single
        // byte.
        if (c >= 0x81 && i + 1 < sjis.size()) {
            body += sjis[i];
            body += sjis[++i];
            continue;
        }
        present[c] = true;
        if (c == '\\') body += '\\';
        body += static_cast<char>(c);
    }
    // The delimiter is a byte that does not occur as a single-byte character of the text.
    std::uint8_t delimiter = 0x80;
    // The candidates are tried in order and the first one absent from the text is used. A text
    // containing `"` gets `'` as its delimiter.
    for (const char candidate : std::string_view("\"'|#`~^@$!&")) {
        if (!present[static_cast<std::uint8_t>(candidate)]) {
            delimiter = static_cast<std::uint8_t>(candidate);
            break;
        }
    }
    std::vector<std::uint8_t> operand;
    operand.reserve(body.size() + 2);
    operand.push_back(delimiter);
    operand.insert(operand.end(), body.begin(), body.end());
    operand.push_back(delimiter);
    return operand;
}

void put_token(char op, std::span<const std::uint8_t> operand, std::vector<std::uint8_t>& out) {
    // Token layout: the opcode, then the operand length as a low byte and a high byte, then the
    // operand bytes.
    out.push_back(static_cast<std::uint8_t>(op));
    out.push_back(static_cast<std::uint8_t>(operand.size()));
    out.push_back(static_cast<std::uint8_t>(operand.size() >> 8));
    out.insert(out.end(), operand.begin(), operand.end());
}

void put_variable(char op, const VarInfo& v, std::vector<std::uint8_t>& out) {
    // A variable operand is three bytes: the sigil, then the variable number as a low byte and a
    // high byte.
    const std::uint8_t operand[3] = {static_cast<std::uint8_t>(sigil_of(v.type)),
                                     static_cast<std::uint8_t>(v.number),
                                     static_cast<std::uint8_t>(v.number >> 8)};
    put_token(op, operand, out);
}

// The node for `left op right`, with its type; fails where the operand types do not fit.
ExprPtr combine(const BinaryOp& op, ExprPtr left, ExprPtr right, const SourcePos& pos) {
    auto e = std::make_unique<Expr>();
    e->kind = Expr::binary;
    e->op = op.source;
    e->pos = pos;
    // has_real goes up the tree, so parse knows whether real arithmetic takes part anywhere.
    e->has_real = left->has_real || right->has_real;
    const Type l = left->type, r = right->type;
    const bool ls = l == Type::string, rs = r == Type::string;
    const std::string o = op.source;
    // Only + on two texts gives a text. == and != need both operands to be the same kind and give
    // an integer. Every other operator refuses text.
    if (o == "+" && ls && rs) {
        e->type = Type::string;
    } else if (o == "==" || o == "!=") {
        if (ls != rs) fail(pos, "cannot compare text with a number; convert with str() or int()");
        e->type = Type::integer;
    } else if (ls || rs) {
        if (o == "+") fail(pos, "cannot add text and a number; convert the number with str()");
        fail(pos, "operator " + o + " needs numbers, not text");
    } else if (o == "+" || o == "-" || o == "*" || o == "/") {
        // Arithmetic is real when either side is real. Comparisons, logic and bit operators give
        // an integer.
        e->type = (l == Type::real || r == Type::real) ? Type::real : Type::integer;
    } else {
        e->type = Type::integer;
        // Catches a direct real operand. check_integer_ops in parse catches a real value deeper in
        // the tree.
        if (is_integer_only(o) && (l == Type::real || r == Type::real)) {
            fail(pos, "operator " + o + " needs integer operands");
        }
    }
    e->kids.push_back(std::move(left));
    e->kids.push_back(std::move(right));
    return e;
}

}  // namespace

// Dismantles the tree without recursion. Each node's kids are detached before that node is freed,
// so no destructor call finds anything below it.
Expr::~Expr() {
    std::vector<ExprPtr> pending = std::move(kids);
    while (!pending.empty()) {
        ExprPtr e = std::move(pending.back());
        pending.pop_back();
        for (ExprPtr& k : e->kids) pending.push_back(std::move(k));
        e->kids.clear();  // so that freeing `e` here finds nothing below it
    }
}

void for_each_node(const Expr& e, const std::function<bool(const Expr&)>& visit) {
    // The visitor's result decides whether a node's operands are visited; nothing runs after them.
    walk(e, visit, [](const Expr&) {});
}

bool ExpressionParser::accept(const char* op) {
    if (peek().kind == Tok::op && peek().text == op) {
        ++i_;
        return true;
    }
    return false;
}

void ExpressionParser::expect(const char* op) {
    if (!accept(op)) fail(peek().pos, std::string("expected `") + op + "`");
}

// With allow_whole, an array name standing alone before a comma or the end becomes a whole-array
// node without `[]`. Every other case is parsed as an ordinary expression.
ExprPtr ExpressionParser::parse(bool allow_whole) {
    const std::size_t start = i_;
    if (allow_whole && peek().kind == Tok::ident) {
        const VarInfo* v = lookup_(peek().text);
        const Token& after = t_[i_ + 1];
        const bool alone = after.kind == Tok::end || (after.kind == Tok::op && after.text == ",");
        if (v != nullptr && !v->dims.empty() && alone) {
            auto e = std::make_unique<Expr>();
            e->kind = Expr::whole;
            e->var = v;
            e->type = v->type;
            e->pos = next().pos;
            return e;
        }
    }
    i_ = start;
    ExprPtr e = binary();
    // The integer-only check is needed only when a real value occurs somewhere in the tree.
    if (e->has_real) check_integer_ops(*e);
    return e;
}

ExprPtr ExpressionParser::binary() {
    // Operators are combined with explicit stacks (lower precedence waits below higher), so a
    // level of parentheses costs this parser one call here whatever operators it holds, and a
    // chain of any length costs none.
    std::vector<ExprPtr> operands;
    std::vector<std::pair<const BinaryOp*, SourcePos>> operators;
    // Takes the top operator with its two operands and puts the combined node back in their place.
    const auto combine_top = [&] {
        ExprPtr right = std::move(operands.back());
        operands.pop_back();
        operands.back() = combine(*operators.back().first, std::move(operands.back()), std::move(right),
                                  operators.back().second);
        operators.pop_back();
    };
    operands.push_back(unary());
    for (;;) {
        const BinaryOp* op = find_binary(peek());
        // Every operator is left-associative: one of the same level that waits is applied first.
        while (!operators.empty() && (op == nullptr || operators.back().first->level >= op->level)) combine_top();
        if (op == nullptr) return std::move(operands.back());
        operators.emplace_back(op, next().pos);
        operands.push_back(unary());
    }
}

ExprPtr ExpressionParser::unary() {
    // Every operand is parsed here, and each level of nesting comes back here once more.
    const Token& t = peek();
    // The level stays open through the recursive call, so `- - x` counts two levels.
    const NestingLevel level(nesting_, t.pos);
    if (t.kind == Tok::op && (t.text == "-" || t.text == "!" || t.text == "~" || t.text == "+")) {
        const SourcePos pos = next().pos;
        ExprPtr operand = unary();
        // A unary plus adds no node but still counts a level.
        if (t.text == "+") return operand;
        if (operand->type == Type::string) fail(pos, "operator " + t.text + " needs a number, not text");
        // A negative literal stays one literal.
        if (t.text == "-" && operand->kind == Expr::int_lit) {
            // Negating through unsigned wraparound keeps INT64_MIN defined. A literal 5 becomes
            // one literal, -5.
            operand->ival = static_cast<std::int64_t>(0ULL - static_cast<std::uint64_t>(operand->ival));
            operand->pos = pos;
            return operand;
        }
        if (t.text == "-" && operand->kind == Expr::real_lit) {
            operand->rval = -operand->rval;
            operand->pos = pos;
            return operand;
        }
        if (t.text == "~" && operand->type == Type::real) fail(pos, "operator ~ needs an integer");
        auto e = std::make_unique<Expr>();
        e->kind = Expr::unary;
        e->op = t.text;
        e->pos = pos;
        // "-" keeps the operand's type. "!" and "~" always give an integer.
        e->type = t.text == "-" ? operand->type : Type::integer;
        e->has_real = operand->has_real;
        e->kids.push_back(std::move(operand));
        return e;
    }
    return primary();
}

ExprPtr ExpressionParser::primary() {
    const Token& t = peek();
    auto e = std::make_unique<Expr>();
    e->pos = t.pos;
    switch (t.kind) {
    case Tok::integer:
        next();
        e->kind = Expr::int_lit;
        e->ival = t.integer;
        return e;
    case Tok::real:
        next();
        e->kind = Expr::real_lit;
        e->type = Type::real;
        e->has_real = true;
        e->rval = t.real;
        return e;
    case Tok::string:
        next();
        e->kind = Expr::str_lit;
        e->type = Type::string;
        // convert_ turns the source text into the byte form the engine receives.
        e->sval = convert_(t.text, t.pos);
        return e;
    case Tok::label:
        next();
        e->kind = Expr::str_lit;
        e->type = Type::string;
        // A label becomes a text literal that also remembers the label name.
        e->label = t.text;
        e->sval = convert_(t.text, t.pos);
        return e;
    case Tok::ident: {
        const Token& name = next();
        const bool conversion = name.text == "str" || name.text == "int" || name.text == "real";
        // str, int and real followed by "(" are conversions only when lookup finds no variable of
        // that name.
        if (conversion && peek().kind == Tok::op && peek().text == "(" && lookup_(name.text) == nullptr) {
            next();
            ExprPtr inner = binary();
            expect(")");
            e->has_real = inner->has_real;
            if (name.text == "str") {
                // A conversion to the type the value already has adds no node. real() of an
                // integer only retypes the inner node as real. int() of a real is refused.
                if (inner->type == Type::string) return inner;
                e->kind = Expr::to_str;
                e->type = Type::string;
            } else if (inner->type != Type::string) {
                if (name.text == "int" && inner->type == Type::real) {
                    fail(e->pos, "int() converts text to a number; a real value is truncated when it "
                                 "is stored into an integer variable");
                }
                if (name.text == "real") {
                    inner->has_real = true;
                    inner->type = Type::real;
                }
                return inner;
            } else {
                // Only a conversion from text to a number makes a to_num node.
                e->kind = Expr::to_num;
                e->type = name.text == "int" ? Type::integer : Type::real;
                if (name.text == "real") e->has_real = true;
            }
            e->kids.push_back(std::move(inner));
            return e;
        }
        return variable(name);
    }
    case Tok::op:
        if (t.text == "(") {
            next();
            ExprPtr inner = binary();
            expect(")");
            return inner;
        }
        break;
    default:
        break;
    }
    // An end token and any other token are reported with different messages.
    if (t.kind == Tok::end) fail(t.pos, "expected a value");
    fail(t.pos, "expected a value, found `" + t.text + "`");
}

// Parses a name with an optional subscript list. `a[1,2]` and `a[1][2]` both give two subscript
// kids, and `a[]` names the whole array.
ExprPtr ExpressionParser::variable_reference(const Token& name) {
    const VarInfo* v = lookup_(name.text);
    if (v == nullptr) fail(name.pos, "unknown variable `" + name.text + "`");
    auto e = std::make_unique<Expr>();
    e->pos = name.pos;
    e->var = v;
    e->type = v->type;
    e->has_real = v->type == Type::real;
    e->kind = Expr::scalar;
    if (!(peek().kind == Tok::op && peek().text == "[")) return e;
    next();
    if (accept("]")) {
        e->kind = Expr::whole;
        e->has_real = false;
        return e;
    }
    e->kind = Expr::element;
    for (;;) {
        ExprPtr sub = binary();
        if (sub->type == Type::string) fail(sub->pos, "a subscript must be a number");
        e->kids.push_back(std::move(sub));
        if (accept(",")) continue;
        expect("]");
        if (accept("[")) continue;
        break;
    }
    return e;
}

ExprPtr ExpressionParser::variable(const Token& name) {
    ExprPtr e = variable_reference(name);
    const VarInfo* v = e->var;
    // A bare array name is refused here; a whole array must be written `a[]`, or passed where
    // parse allows it.
    if (e->kind == Expr::scalar) {
        if (!v->dims.empty()) {
            fail(name.pos, "`" + v->name + "` is an array: give its subscripts, or `" + v->name +
                               "[]` for the whole array");
        }
        return e;
    }
    if (e->kind == Expr::whole) return e;
    if (v->dims.empty()) fail(name.pos, "`" + v->name + "` is not an array");
    if (e->kids.size() != v->dims.size()) {
        fail(name.pos, "`" + v->name + "` has " + std::to_string(v->dims.size()) +
                           " dimension(s), but " + std::to_string(e->kids.size()) +
                           " subscript(s) are given");
    }
    for (std::size_t k = 0; k < e->kids.size(); ++k) {
        const Expr& sub = *e->kids[k];
        // Only literal subscripts are checked. A negative one always fails; one past the size
        // fails unless the array is marked resized. With `a` declared [10], a[10] fails and a[9]
        // passes. -1 counts as a literal because unary folds it.
        if (sub.kind == Expr::int_lit &&
            (sub.ival < 0 || (!v->resized && static_cast<std::uint64_t>(sub.ival) >= v->dims[k]))) {
            fail(sub.pos, "subscript " + std::to_string(sub.ival) + " is outside `" + v->name +
                              "` (size " + std::to_string(v->dims[k]) + ")");
        }
    }
    return e;
}

// Used by the dim commands, whose brackets hold new sizes. The subscript count and bounds checks
// of variable are not applied, and only a whole-array form is refused.
ExprPtr ExpressionParser::sized_variable() {
    const Token& name = peek();
    if (name.kind != Tok::ident) fail(name.pos, "expected the variable to redefine");
    next();
    ExprPtr e = variable_reference(name);
    if (e->kind == Expr::whole) fail(e->pos, "give the new sizes, as in `" + e->var->name + "[10]`");
    return e;
}

std::uint8_t type_code(const Expr& e) {
    // Text gives 3, or 4 when a real value occurs inside it. A number gives 2 when real arithmetic
    // takes part and 1 otherwise. For example str(1.5) gives 4.
    if (e.type == Type::string) return e.has_real ? 4 : 3;
    return e.has_real || e.type == Type::real ? 2 : 1;
}

void emit_integer(std::int64_t v, std::vector<std::uint8_t>& out) {
    std::uint8_t b[8];
    std::memcpy(b, &v, 8);  // little-endian host
    // Uses the narrowest signed width that holds the value. 100 gives a 'B' token with one byte,
    // and 300 gives 'W' with bytes 0x2C and 0x01, the low bytes of the value.
    if (v >= INT8_MIN && v <= INT8_MAX) put_token('B', std::span(b, 1), out);
    else if (v >= INT16_MIN && v <= INT16_MAX) put_token('W', std::span(b, 2), out);
    else if (v >= INT32_MIN && v <= INT32_MAX) put_token('I', std::span(b, 4), out);
    else put_token('L', std::span(b, 8), out);
}

void emit_real(double v, std::vector<std::uint8_t>& out) {
    std::uint8_t b[8];
    std::memcpy(b, &v, 8);
    // A real is always written in full as an 8-byte double.
    put_token('F', std::span(b, 8), out);
}

void emit_text(std::string_view sjis, std::vector<std::uint8_t>& out) {
    put_token('M', text_operand(sjis), out);
}

void emit_expression(const Expr& e, std::vector<std::uint8_t>& out) {
    // Postfix: a node's tokens follow those of its operands, except the opening of an element's
    // subscripts.
    const auto before_operands = [&out](const Expr& n) {
        switch (n.kind) {
        case Expr::int_lit: emit_integer(n.ival, out); break;
        case Expr::real_lit: emit_real(n.rval, out); break;
        case Expr::str_lit: {
            const std::vector<std::uint8_t> operand = text_operand(n.sval);
            // The length without the two delimiters is compared with max_encoded_text_bytes, after
            // backslashes have been doubled.
            if (operand.size() - 2 > max_encoded_text_bytes) {
                fail(n.pos, "this text is too long: it takes " + std::to_string(operand.size() - 2) +
                                " bytes in the compiled expression, which holds at most " +
                                std::to_string(max_encoded_text_bytes) + " (a backslash takes two)");
            }
            put_token('M', operand, out);
            break;
        }
        case Expr::scalar: put_variable('H', *n.var, out); break;
        case Expr::whole: put_variable('v', *n.var, out); break;
        case Expr::element: put_variable('V', *n.var, out); break;
        default: break;
        }
        return true;
    };
    const auto after_operands = [&out](const Expr& n) {
        switch (n.kind) {
        // An element's 'V' token opens its subscripts and ')' closes them.
        case Expr::element: put_token(')', {}, out); break;
        case Expr::unary:
            // '-' becomes 'R'. '!' compares the operand with 0, so !x emits x, then 0, then '='.
            // '~' XORs with -1, which flips every bit.
            if (n.op == "-") {
                put_token('R', {}, out);
            } else if (n.op == "!") {
                emit_integer(0, out);
                put_token('=', {}, out);
            } else {
                emit_integer(-1, out);
                put_token('^', {}, out);
            }
            break;
        case Expr::binary: put_token(binary_token(n.op), {}, out); break;
        case Expr::to_str: put_token('s', {}, out); break;
        case Expr::to_num: put_token('i', {}, out); break;
        default: break;
        }
    };
    walk(e, before_operands, after_operands);
}

bool uses_variables(const Expr& e) {
    bool found = false;
    for_each_node(e, [&found](const Expr& n) {
        // Returning false once a variable is found stops the search early.
        found = found || n.kind == Expr::scalar || n.kind == Expr::element || n.kind == Expr::whole;
        return !found;
    });
    return found;
}

namespace {

ConstValue fold_binary(const std::string& o, const ConstValue& a, const ConstValue& b) {
    ConstValue v;
    const bool real = a.is_real || b.is_real;
    const auto u = [](std::int64_t x) { return static_cast<std::uint64_t>(x); };
    const auto s = [](std::uint64_t x) { return static_cast<std::int64_t>(x); };
    // + - * / use real arithmetic when either side is real, and a real division by zero folds to
    // 0.
    if (real && (o == "+" || o == "-" || o == "*" || o == "/")) {
        v.is_real = true;
        v.r = o == "+" ? a.r + b.r : o == "-" ? a.r - b.r : o == "*" ? a.r * b.r
            : (b.r == 0 ? 0 : a.r / b.r);
        v.i = static_cast<std::int64_t>(v.r);
        return v;
    }
    std::int64_t r = 0;
    // Integer arithmetic wraps through unsigned values. Division by 0, INT64_MIN / -1, and % by 0
    // or -1 fold to 0 rather than trapping.
    if (o == "+") r = s(u(a.i) + u(b.i));
    else if (o == "-") r = s(u(a.i) - u(b.i));
    else if (o == "*") r = s(u(a.i) * u(b.i));
    else if (o == "/") r = (b.i == 0 || (a.i == INT64_MIN && b.i == -1)) ? 0 : a.i / b.i;
    else if (o == "%") r = (b.i == 0 || b.i == -1) ? 0 : a.i % b.i;
    else if (o == "&") r = a.i & b.i;
    else if (o == "|") r = a.i | b.i;
    else if (o == "^") r = a.i ^ b.i;
    else if (o == "&&") r = (real ? a.r != 0 && b.r != 0 : a.i != 0 && b.i != 0);
    else if (o == "||") r = (real ? a.r != 0 || b.r != 0 : a.i != 0 || b.i != 0);
    else if (o == "==") r = real ? a.r == b.r : a.i == b.i;
    else if (o == "!=") r = real ? a.r != b.r : a.i != b.i;
    else if (o == "<") r = real ? a.r < b.r : a.i < b.i;
    else if (o == "<=") r = real ? a.r <= b.r : a.i <= b.i;
    else if (o == ">") r = real ? a.r > b.r : a.i > b.i;
    else if (o == ">=") r = real ? a.r >= b.r : a.i >= b.i;
    v.i = r;
    v.r = static_cast<double>(r);
    return v;
}

}  // namespace

// Folds a tree of literals and operators, failing on any other node. Values wait on a stack in
// postfix order. For 2 * 3 + 1 the stack holds 2, 3, then 6, then 6, 1, then 7.
ConstValue evaluate_constant(const Expr& e) {
    // Operand values wait on a stack until their operator takes them.
    std::vector<ConstValue> values;
    const auto take = [&values] {
        const ConstValue v = values.back();
        values.pop_back();
        return v;
    };
    const auto before_operands = [](const Expr& n) {
        if (n.kind != Expr::int_lit && n.kind != Expr::real_lit && n.kind != Expr::unary && n.kind != Expr::binary) {
            fail(n.pos, "an initial value must be a constant");
        }
        return true;
    };
    const auto after_operands = [&](const Expr& n) {
        ConstValue v;
        switch (n.kind) {
        case Expr::int_lit: v.i = n.ival; v.r = static_cast<double>(n.ival); break;
        case Expr::real_lit: v.is_real = true; v.r = n.rval; v.i = static_cast<std::int64_t>(n.rval); break;
        case Expr::unary:
            v = take();
            if (n.op == "-") { v.i = static_cast<std::int64_t>(0ULL - static_cast<std::uint64_t>(v.i)); v.r = -v.r; }
            else if (n.op == "!") { v = ConstValue{false, v.is_real ? v.r == 0 : v.i == 0, 0}; v.r = static_cast<double>(v.i); }
            else { v.i = ~v.i; v.r = static_cast<double>(v.i); }
            break;
        default: {
            const ConstValue b = take();
            const ConstValue a = take();
            v = fold_binary(n.op, a, b);
            break;
        }
        }
        values.push_back(v);
    };
    walk(e, before_operands, after_operands);
    // After the walk, the one value left on the stack is the whole expression's value.
    return values.back();
}

}  // namespace nv::nvcom
