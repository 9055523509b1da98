// The loaded program: command definitions, scripts, labels and declarations, as built from the
// compiled files, plus the loaders that build them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/expression.h"
#include "script/formats/script_files.h"
#include "storage/data_file.h"

namespace nv {

struct Engine;
struct CommandEntry;
struct ThreadContext;

using Handler = int (*)();

// A handler handed what the dispatch loop already holds: the running thread and the command's
// entry with its operands. Chosen when a script loads, for commands that run often; it behaves
// exactly as the opcode's plain handler.
using DirectHandler = int (*)(Engine& e, ThreadContext& t, const CommandEntry& command);

struct ParameterInfo {
    std::string name;
    std::uint8_t eval = 0;   // 0 integer, 1 string, 2 raw
    std::uint8_t check = 0;  // range check kind 0..27
};

struct CommandInfo {
    std::string name;
    std::vector<ParameterInfo> parameters;  // by parameter id
};

// A 12-byte argument descriptor inside a loaded script body (mutable: the loader resolves
// label references in place).
struct DescriptorView {
    std::uint8_t* bytes = nullptr;

    std::uint8_t id() const { return bytes[0]; }
    std::uint8_t type_code() const { return bytes[2]; }
    std::uint8_t op() const { return bytes[3]; }
    std::uint16_t u16_at(std::size_t at) const {
        return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    }
    std::uint32_t u32_at(std::size_t at) const {
        return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
               (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    }
    void set_u16_at(std::size_t at, std::uint16_t v) {
        bytes[at] = static_cast<std::uint8_t>(v);
        bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void set_u32_at(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::uint32_t length() const { return u32_at(4); }
    std::uint32_t offset() const { return u32_at(8); }
};

constexpr std::size_t descriptor_bytes = 12;

// An argument descriptor decoded once when its script loads, with what argument evaluation needs
// for it: its evaluation and check kinds, and a shortcut for the commonest expressions.
struct PreparedArgument {
    enum class Shortcut : std::uint8_t { none, constant, integer_variable };

    std::uint8_t id = 0;
    std::uint8_t type_code = 1;
    std::uint8_t op = 0;
    std::uint8_t eval = 0;
    std::uint8_t check = 0;
    bool in_range = false;  // the expression lies inside the expression region
    Shortcut shortcut = Shortcut::none;
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
    std::span<const std::uint8_t> expression;
    const CompiledExpression* compiled = nullptr;  // the expression decoded; set when in range
    std::int64_t constant = 0;
    std::int32_t variable = 0;
    std::int32_t label = -1;  // a call's target label found when the script loaded
};

// One side of the value of a direct integer assignment: a constant, element 0 of a user
// variable, or a system variable (the leaf kinds of an integer program).
struct DirectLeaf {
    IntegerStep::Kind kind = IntegerStep::Kind::constant;
    std::int32_t variable = 0;
    std::int64_t constant = 0;
};

// What a direct handler needs of its command's arguments, kept in the entry itself so that it
// arrives with the entry instead of one more load away.
struct DirectOperands {
    std::int32_t target = 0;   // variable number
    // The value of a direct integer assignment: `left`, or `left binary right` (binary != 0).
    DirectLeaf left;
    DirectLeaf right;
    char binary = 0;
    std::uint8_t op = 0;       // assignment operator
    // The target and the value as integer programs, for assignments of any integer expression.
    const CompiledExpression* target_program = nullptr;
    const CompiledExpression* value_program = nullptr;
    bool plain_target = false;  // the target program is the variable alone
    // The value of an assignment to a plain variable, for when the variable holds texts.
    const CompiledExpression* text_value = nullptr;
    std::uint8_t text_type_code = 3;
    // Control flow: an if's branch and end commands, a call's label and the line it returns to,
    // and the integer parameters of a call or a return.
    std::int32_t next_branch = 0;
    std::int32_t end_target = 0;
    std::int32_t label = -1;
    std::int32_t line = 0;
    std::span<const PreparedArgument> parameters;
    // The variable layout (see variable_layout()) at which the variables were last found as the
    // handler needs them, or found otherwise: each holds until a variable changes.
    mutable std::uint64_t ready_layout = 0;
    mutable std::uint64_t unready_layout = 0;
};

struct CommandEntry {
    Handler handler = nullptr;       // the opcode's handler
    DirectHandler direct = nullptr;  // runs instead when set
    DirectOperands operands;
};

struct ScriptRecord {
    bool loaded = false;
    std::vector<std::uint8_t> file;            // the unmasked body; descriptors point into it
    std::uint32_t command_count = 0;
    std::vector<std::uint8_t> opcodes;
    std::vector<CommandEntry> entries;         // what the dispatch loop runs for each command
    std::vector<std::uint8_t> argument_counts;
    std::vector<std::uint32_t> first_descriptor;  // offset of each command's first descriptor
    std::vector<std::uint32_t> first_argument;    // index of each command's first descriptor
    std::size_t expression_start = 0;          // offset of the expression region in `file`
    std::size_t expression_size = 0;
    std::vector<std::uint32_t> lines;          // source line per command
    std::vector<PreparedArgument> prepared;    // one per descriptor, in descriptor order
    std::vector<CompiledExpression> compiled;  // one per descriptor, in descriptor order

    DescriptorView descriptor(std::uint32_t command, int n) {
        return {file.data() + first_descriptor[command] + static_cast<std::size_t>(n) * descriptor_bytes};
    }
    const PreparedArgument* prepared_arguments(std::uint32_t command) const {
        return prepared.data() + first_argument[command];
    }
    // The bytes of an expression, clamped to the expression region.
    std::span<const std::uint8_t> expression(std::uint32_t offset, std::uint32_t length) const;
};

using Label = LabelRecord;

struct Program {
    bool loaded = false;
    std::vector<CommandInfo> commands;                 // by opcode
    std::array<Handler, 100> handler_table{};
    std::vector<std::string> crt_error_texts;
    std::array<std::uint8_t, 256> input_code_map{};
    std::vector<std::string> script_names;             // by script number
    std::vector<ScriptRecord> scripts;                 // by script number
    std::vector<Declaration> declarations;             // from the declaration file, kept
    LabelFile label_file;                              // labels in hash order and the buckets
    const std::vector<Label>& labels = label_file.labels;

    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    const std::string& command_name(int opcode) const;
};

// The load sequence: error texts, commands, variable count, script list, declarations, global
// variables, labels, then SYSTEM positioned at SYSTEM_START. Returns 0 or -1 (reported).
int load_compiled_program(Engine& e);

// Loads a script body on first use. Gives read_ok (also when it was loaded before),
// read_not_found when there is no such body, or another read result when the body is there but
// cannot be read or is malformed (read_damaged). Nothing is reported here: the caller does.
int load_script(Engine& e, int script_number);

// Label index by name, or -1.
int find_label(const Program& program, std::string_view name);

// Creates the variables declared for a script (or the globals for -1). 0 or -1.
int create_declared_variables(Engine& e, int script_number);

}  // namespace nv
