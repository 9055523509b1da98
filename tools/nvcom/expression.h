// Expressions: parsing with C-like precedence, typing (integer, real, text), and emitting the
// postfix token encoding the engine evaluates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/nvcom/lexer.h"

namespace nv::nvcom {

enum class Type : std::uint8_t { integer, real, string };
const char* type_name(Type t);

struct VarInfo {
    std::string name;
    int number = 0;
    Type type = Type::integer;
    std::vector<std::uint32_t> dims;  // empty: a scalar
    bool system = false;
    bool writable = true;
    // A dim command or array_op's resize somewhere in the project gives it new sizes: constant
    // subscripts are checked against 0 only, and the engine checks them when the script runs.
    bool resized = false;
    int script = -1;                  // owning script of a local, -1 for globals
    SourcePos pos;                    // where it was declared
};

// The deepest nesting of parentheses, subscripts, conversions and unary operators in one
// expression. The parser recurses once per level; the limit keeps that well inside an 8 MB
// stack, with room to spare in sanitizer builds. Chains of binary operators (a + b + c ...) are
// not nesting and may be as long as the line; the walks over the tree do not recurse.
constexpr int max_expression_nesting = 128;

// The longest text a text token holds: its operand length is 16 bits and covers the two
// delimiters, and each one-byte backslash of the text is written twice.
constexpr std::size_t max_encoded_text_bytes = 0xFFFF - 2;

struct Expr {
    enum Kind { int_lit, real_lit, str_lit, scalar, element, whole, unary, binary, to_str, to_num };
    Kind kind = int_lit;
    Type type = Type::integer;
    bool has_real = false;        // real arithmetic needed (outside subscripts)
    std::string op;               // unary: "-", "!", "~"; binary: the source operator
    std::int64_t ival = 0;
    double rval = 0;
    std::string sval;             // text literal, Shift-JIS
    const VarInfo* var = nullptr;
    std::string label;            // a "*NAME" literal: the label it names
    std::vector<std::unique_ptr<Expr>> kids;
    SourcePos pos;

    Expr() = default;
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;
    // A long chain is a tree as deep as the chain is long: it is freed without recursion.
    ~Expr();
};
using ExprPtr = std::unique_ptr<Expr>;

// Finds a variable by name for the script being compiled, or nullptr.
using VariableLookup = std::function<const VarInfo*(const std::string&)>;
// Converts UTF-8 text to Shift-JIS, failing at `pos` for a character without a Shift-JIS form.
using TextConverter = std::function<std::string(const std::string&, const SourcePos&)>;

class ExpressionParser {
public:
    ExpressionParser(const std::vector<Token>& tokens, std::size_t& index, VariableLookup lookup,
                     TextConverter convert)
        : t_(tokens), i_(index), lookup_(std::move(lookup)), convert_(std::move(convert)) {}

    // A whole expression. A bare array name is accepted only when `allow_whole` is set (an
    // argument that is just a variable); it becomes a whole-variable reference.
    ExprPtr parse(bool allow_whole = false);

    // The first argument of a dim command: a variable alone or with its new sizes,
    // `name[10, 20]`. The sizes are values, not subscripts into the declared array, so they are
    // not checked here; the caller checks them as sizes.
    ExprPtr sized_variable();

private:
    ExprPtr binary();
    ExprPtr unary();
    ExprPtr primary();
    ExprPtr variable(const Token& name);
    ExprPtr variable_reference(const Token& name);
    const Token& peek() const { return t_[i_]; }
    const Token& next() { return t_[i_++]; }
    bool accept(const char* op);
    void expect(const char* op);

    const std::vector<Token>& t_;
    std::size_t& i_;
    VariableLookup lookup_;
    TextConverter convert_;
    int nesting_ = 0;  // levels of nesting around the operand being parsed
};

// The expression type code: 1 integer, 2 real, 3 text (integer arithmetic), 4 text (real).
std::uint8_t type_code(const Expr& e);

// Appends the tokens of `e`.
void emit_expression(const Expr& e, std::vector<std::uint8_t>& out);

// Token encoders, shared with the tests.
void emit_integer(std::int64_t v, std::vector<std::uint8_t>& out);
void emit_real(double v, std::vector<std::uint8_t>& out);
void emit_text(std::string_view sjis, std::vector<std::uint8_t>& out);
char sigil_of(Type t);

// Evaluates a constant numeric expression (declaration initial values); fails on variables.
struct ConstValue {
    bool is_real = false;
    std::int64_t i = 0;
    double r = 0;
};
ConstValue evaluate_constant(const Expr& e);

// True when the expression reads a variable anywhere.
bool uses_variables(const Expr& e);

// Calls visit(node) for `e` and every node below it, each node before its operands and left
// operands first, with a work list instead of recursion. `visit` returns false to leave out the
// node's operands.
void for_each_node(const Expr& e, const std::function<bool(const Expr&)>& visit);

}  // namespace nv::nvcom
