// Evaluating a command's arguments into numbered slots, with their range checks, and the
// parameter map through which handlers find them by parameter id.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nv {

struct Engine;
struct PreparedArgument;
struct ScriptState;

constexpr int parameter_id_count = 100;

struct ArgumentSlot {
    std::uint8_t id = 0;
    std::uint8_t type_code = 1;
    std::uint8_t op = 0;
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
    std::int64_t value = 0;
    std::int32_t variable = 0;
    std::int32_t element = 0;
    bool whole = false;
    std::span<const std::uint8_t> raw;  // the expression, for raw parameters
    std::string text;                   // string parameters
    const PreparedArgument* prepared = nullptr;  // the decoded descriptor
};

struct Arguments {
    std::array<std::uint8_t, parameter_id_count> map{};  // parameter id -> slot, 0 = absent
    std::vector<ArgumentSlot> slots = std::vector<ArgumentSlot>(256);  // slot 0 unused
    int count = 0;

    bool present(int id) const { return id >= 0 && id < parameter_id_count && map[static_cast<std::size_t>(id)] != 0; }
    ArgumentSlot& slot(int id) { return slots[map[static_cast<std::size_t>(id)]]; }
    std::int64_t value(int id) { return slot(id).value; }
    const std::string& text(int id) { return slot(id).text; }
};

// Evaluates the current command's arguments for `opcode`. 0, or -1 after a fatal report.
int evaluate_arguments(Engine& e, int opcode);

// The variant used by call: string arguments are evaluated as type code 3.
int evaluate_call_arguments(Engine& e, int opcode);

// Evaluates a raw parameter with the integer evaluator of its type code, taking the decoded
// shortcut for a constant or a plain integer variable. 0, or -1 after a report.
int evaluate_raw_integer(Engine& e, const ArgumentSlot& slot, std::int64_t& out);

// The value of a decoded constant or plain user integer variable, leaving the same last variable
// reference the evaluator would; false when the argument has no such shortcut.
bool shortcut_value(ScriptState& s, const PreparedArgument& a, std::int64_t& out);

// Range check of one value by check kind; reports and returns -1 on failure.
int check_argument(Engine& e, int opcode, int parameter_id, int check_kind, std::int64_t value);

}  // namespace nv
