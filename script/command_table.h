// The one table of script commands: opcode 0..99, each with its name and its parameters.
//
// A parameter's id is its position in the command's list; the interpreter finds arguments by
// id, the compiler accepts parameters by name, and the command definitions file (nvc.vbn) is
// written from this table, so all three always agree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

constexpr int opcode_count = 100;

// How argument evaluation delivers a parameter to its handler.
enum class EvalKind : std::uint8_t { integer = 0, string = 1, raw = 2 };

// What the compiler accepts for a parameter. Only the evaluation kind reaches the engine.
enum class ParamRole : std::uint8_t {
    number,    // integer evaluation; a numeric expression
    text,      // string evaluation; a text expression
    variable,  // integer evaluation of a variable reference: the handler stores into it
    label,     // string evaluation of a label name ("*NAME" or a text expression)
    any,       // raw: the handler evaluates the expression by its own type code
    bytes,     // raw: message text bytes, not an expression
    target,    // raw: a command index the compiler fills in (blocks, loops, message position)
    unused,    // an id no handler reads; it keeps the ids of later parameters in place
};

struct ParamDef {
    std::string name;
    ParamRole role = ParamRole::unused;
    std::uint8_t check = 0;  // check kind 0..27 of argument evaluation
    EvalKind eval() const;
};

struct CommandDef {
    std::string_view name;       // empty for the empty and unassigned opcodes
    bool assigned = false;       // false: the opcode reports "no handler" when it runs
    bool implemented = true;     // false: the engine has no handler for it yet, so the
                                 // compiler refuses it instead of the game stopping later
    std::vector<ParamDef> params;
    std::vector<int> positional; // parameter ids that positional arguments fill, in order
};

// The table, indexed by opcode.
const std::vector<CommandDef>& command_table();

// The opcode a script names a command by, or -1. "eval_only" names opcode 0.
int find_command(std::string_view name);

// The parameter id of a command's parameter name, or -1.
int find_param(const CommandDef& command, std::string_view name);

namespace opcode {
constexpr int block_else = 11, jump = 28, call = 29, block_if = 30, block_skip = 31;
constexpr int block_break = 32, block_continue = 33, block_end = 34, dim_float = 20;
constexpr int dim_int = 36, assign = 39, loop_begin = 41, loop_break = 42;
constexpr int loop_continue = 43, loop_end = 44, ret = 62, message_end = 64;
constexpr int thread_start = 77, message_value = 86, message_text = 91, dim_string = 75;
constexpr int array_op = 84;
}  // namespace opcode

// Parameter ids of call and return: integer, real and text values k = 1..10.
constexpr int call_int_param(int k) { return k; }
constexpr int call_real_param(int k) { return 10 + k; }
constexpr int call_text_param(int k) { return 20 + k; }
constexpr int return_int_param(int k) { return k - 1; }
constexpr int return_real_param(int k) { return 9 + k; }
constexpr int return_text_param(int k) { return 19 + k; }
constexpr int max_call_values = 10;

}  // namespace nv
