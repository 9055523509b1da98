// System variables (numbers below 1000): their numbers, types, selector dimensions and the
// names scripts use for them; and the input-code map that names keys for variables 112 + i,
// 246 + i and 380 + i.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/formats/script_files.h"

namespace nv {

constexpr int first_project_variable = 1000;
constexpr int system_variable_limit = 513;  // numbers 0..512 have readers

struct SystemVariable {
    std::string name;      // empty: the number has no script name
    int number = 0;
    VarType type = VarType::integer;
    std::uint32_t selector_size = 0;  // 0: a scalar; else one dimension of this size
    bool writable = false;
};

// Every system variable 0..512, indexed by number.
const std::vector<SystemVariable>& system_variables();

// The system variable with a script name, or nullptr.
const SystemVariable* find_system_variable(std::string_view name);

// Entry i of the input-code map: an input code, and the key name scripts use ("a", "enter",
// "mouse_left"...). Unused entries hold 1023 (never down) and an empty name.
struct InputMapEntry {
    std::uint16_t code = 1023;
    std::string name;
};
const std::array<InputMapEntry, input_code_map_size>& input_code_map();

// The descriptions of the C run-time error codes 0..36 (used in file-error messages).
const std::array<std::string_view, crt_error_text_count>& crt_error_texts();

}  // namespace nv
