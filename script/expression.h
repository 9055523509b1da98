// Evaluating compiled expressions: small postfix programs of tokens (one opcode byte, a
// little-endian u16 operand length n, n operand bytes) run on one evaluation stack.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/variables.h"

namespace nv {

struct Engine;

// Evaluation modes: 1 integer, 2 float, 3 string with integer arithmetic, 4 string with float
// arithmetic. Integer arithmetic is used in odd modes and inside subscripts.
enum class EvalMode : std::uint8_t { integer = 1, real = 2, string_integer = 3, string_real = 4 };

constexpr std::size_t eval_stack_size = 1024;
constexpr std::size_t eval_string_count = 1024;
constexpr std::size_t subscript_stack_size = 128;
constexpr std::size_t subscript_list_size = 8;

struct EvalSlot {
    std::int64_t integer = 0;
    double real = 0;
    std::uint16_t string = 0;  // index of a string buffer; 0: not a string
};

struct SubscriptLevel {
    std::uint16_t position = 0;  // stack position of the placeholder
    std::int32_t variable = 0;
    std::uint8_t sigil = 0;
};

// The last variable an expression referred to.
struct VariableReference {
    std::int32_t variable = 0;
    std::int64_t element = 0;
    bool whole = false;
    std::array<std::int64_t, subscript_list_size> subscripts{};
    int subscript_count = 0;
};

struct Evaluator {
    std::array<EvalSlot, eval_stack_size> stack{};
    std::vector<std::string> strings = std::vector<std::string>(eval_string_count);
    std::uint16_t top = 0;
    std::uint16_t next_string = 1;
    std::array<SubscriptLevel, subscript_stack_size> subscript_stack{};
    int subscript_depth = 0;
    VariableReference last;
    bool address_mode = false;
    bool load_time_mode = false;  // any variable access fails (labels resolved while loading)
    EvalMode mode = EvalMode::integer;
};

// The text of a string literal token's operand: the first byte is the delimiter that ends it;
// "\\", "\n" and "\t" are escapes, a backslash before anything else is dropped, and the second
// byte of a two-byte character is taken as it is.
std::string string_literal_text(std::span<const std::uint8_t> operand);

// One token of an expression with its operand already located (a string literal's operand is
// its text with the escapes already applied).
struct ExpressionStep {
    int (*run)(Engine&, Evaluator&, std::span<const std::uint8_t>) = nullptr;
    std::span<const std::uint8_t> operand;
};

// One operation of an integer program: what an expression of integer constants, integer
// variables, subscripts and integer operators becomes, run on a stack of plain int64 values.
struct IntegerStep {
    enum class Kind : std::uint8_t {
        constant,
        user_variable,
        system_variable,
        open_subscripts,
        close_subscripts,
        negate,
        binary,
        element,     // an element by one subscript that is a constant or a variable: open, leaf, close
        binary_leaf  // a binary operator whose right operand is a constant or a variable: leaf, binary
    };
    Kind kind = Kind::constant;
    char op = 0;                 // binary operator token byte
    std::uint8_t flat_code = 0;  // kind, operator and operand in one, for programs without subscripts
    // The leaf folded into an element (its subscript) or a binary_leaf (its right operand): a
    // constant (in `constant`), a user or a system variable (in `leaf_variable`).
    Kind leaf_kind = Kind::constant;
    std::uint16_t position = 0;  // stack position: of the placeholder (open and close)
    std::int32_t variable = 0;
    std::int32_t leaf_variable = 0;
    std::int64_t constant = 0;
};


// An expression decoded once, when its script loads, into a form that is run without decoding
// it again: its tokens with their operands, and an integer program when the expression has one.
// The bytes are kept: a malformed expression, address mode and load-time evaluation run them as
// written, so that every report comes out exactly as before.
struct CompiledExpression {
    std::span<const std::uint8_t> bytes;
    bool decoded = false;  // `steps` hold the whole expression
    std::vector<ExpressionStep> steps;
    std::deque<std::string> literals;  // texts that literal steps point to
    bool has_integer_program = false;
    std::vector<IntegerStep> program;
    // The variables the program reads, each once: checked before each run so that a program
    // either runs to its end or leaves the expression to the token-by-token path.
    std::vector<std::int32_t> user_operands;
    std::vector<std::int32_t> system_operands;
    std::uint16_t program_depth = 0;  // deepest stack the program reaches
    // How the program runs: the common small forms without the stack loop. A program without
    // subscripts always leaves the same variable as the last one referred to (-1: none).
    enum class Shape : std::uint8_t { general, flat, leaf, leaf_pair } shape = Shape::general;
    std::int32_t last_variable = -1;
    // The variable layout (see variable_layout()) at which the operands were last checked, and
    // whether they were ready then: both hold until a variable changes.
    mutable std::uint64_t checked_layout = 0;
    mutable bool operands_ready = false;

    CompiledExpression() = default;
    CompiledExpression(const CompiledExpression&) = delete;  // steps point into `literals`
    CompiledExpression& operator=(const CompiledExpression&) = delete;
};

// Decodes an expression once.
void compile_expression(std::span<const std::uint8_t> bytes, CompiledExpression& out);

// Runs an expression. Returns 0, or -1 after a fatal report (or a silent failure).
int evaluate_expression(Engine& e, EvalMode mode, std::span<const std::uint8_t> expression);
int evaluate_expression(Engine& e, EvalMode mode, const CompiledExpression& expression);

// The integer program: whether it can run now (every variable it reads has the type and storage
// it was made for), and running it in integer arithmetic, leaving the result in slot 0 and the
// last variable reference as the token-by-token path would. Run only after a true `ready`.
void compile_integer_program(CompiledExpression& expression);
bool check_integer_program_operands(Engine& e, const CompiledExpression& expression);
inline bool integer_program_ready(Engine& e, const CompiledExpression& expression) {
    return expression.checked_layout == variable_layout() ? expression.operands_ready
                                                         : check_integer_program_operands(e, expression);
}
int run_integer_program(Engine& e, const CompiledExpression& expression, std::int64_t& out);
// (evaluate_integer_program, which also resets the evaluator, is in integer_program.h.)

// Typed evaluators by the descriptor's type code 1..4.
int evaluate_integer(Engine& e, int type_code, std::span<const std::uint8_t> expression, std::int64_t& out);
int evaluate_integer(Engine& e, int type_code, const CompiledExpression& expression, std::int64_t& out);
int evaluate_float(Engine& e, int type_code, std::span<const std::uint8_t> expression, double& out);
int evaluate_float_mode(Engine& e, std::span<const std::uint8_t> expression, double& out);
// Copies the final string (cut to 4095 bytes) into `out`; when the result is not a string
// `out` is left unchanged and its length is 0.
int evaluate_string(Engine& e, int type_code, std::span<const std::uint8_t> expression, std::string& out,
                    std::size_t& length);
int evaluate_string(Engine& e, int type_code, const CompiledExpression& expression, std::string& out,
                    std::size_t& length);

// Reports 107010 for the element `subscripts` of variable `number`, which lie outside its sizes.
struct Variable;
void report_subscript_out_of_range(int number, const Variable& v, std::span<const std::int64_t> subscripts);

// Reads the text of a string-to-number conversion like the `i` token: hexadecimal after "0x",
// a "." selects a real number. Returns -1 after 108210 (fatal) or -2 for a bad hexadecimal
// number (no report).
int text_to_number(std::string_view text, bool real_arithmetic, std::int64_t& integer, double& real);

}  // namespace nv
