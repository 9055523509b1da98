// The command handlers of the script VM, installed into the handler table by opcode.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "script/program.h"

namespace nv {

struct Engine;
struct ArgumentSlot;
struct ThreadContext;

using HandlerTable = std::array<Handler, 100>;

void install_control_flow_handlers(HandlerTable& table);
void install_variable_handlers(HandlerTable& table);
void install_thread_handlers(HandlerTable& table);
void install_utility_handlers(HandlerTable& table);
void install_text_handlers(HandlerTable& table);  // messages and fonts
void install_font_handlers(HandlerTable& table);

// A direct handler for one command (its arguments decoded when its script loaded), with the
// operands it needs written into `operands`, or nullptr when the opcode's own handler must run.
// Variable numbers must lie below `variable_count`.
// `line` is the command's source line.
DirectHandler direct_handler(int opcode, std::span<const PreparedArgument> arguments, std::uint32_t line,
                             std::size_t variable_count, DirectOperands& operands);
// Its part for ifs, block ends, calls and returns, or nullptr.
DirectHandler direct_control_flow_handler(int opcode, std::span<const PreparedArgument> arguments, std::uint32_t line,
                                          DirectOperands& operands);
// Its part for assignments, or nullptr.
DirectHandler direct_assign_handler(std::span<const PreparedArgument> arguments, std::size_t variable_count,
                                    DirectOperands& operands);

// Writes a number or a text into the variable element an argument referred to. Integer
// destinations take integers, float ones the value as a real; a text into a number variable
// (or a number into a text variable) reports 101140 and gives -2. An element outside the
// variable, or a system variable, is left alone (0 or -1, nothing reported).
int store_integer(Engine& e, const ArgumentSlot& destination, std::int64_t value);
int store_real(Engine& e, const ArgumentSlot& destination, double value);
int store_text(Engine& e, const ArgumentSlot& destination, const std::string& text);
// A text into a string variable, 0 into a number variable (0.0 into a float one): for answers
// that only a string destination can take.
int store_text_or_zero(Engine& e, const ArgumentSlot& destination, const std::string& text);

// A text into a string variable only; number variables are left as they are.
int store_text_if_string(Engine& e, const ArgumentSlot& destination, const std::string& text);

// Moves a thread to a label: program counter, script, and (for jumps) the nesting depths.
int go_to_label(Engine& e, ThreadContext& t, int label_index);

// Resolves a label operand given by name; reports 108180 when it does not exist.
int label_by_name(Engine& e, const std::string& name);

}  // namespace nv
