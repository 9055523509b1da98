// The variable store: numbered, typed, possibly multi-dimensional variables in one table.
// Numbers below 1000 are system variables, computed when read; from 1000 up the project's own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

enum class VariableType : std::uint8_t { none = 0, integer = 1, real = 2, string = 3 };

constexpr int max_variable_dimensions = 8;
constexpr std::int64_t max_element_count = 4000000;
constexpr std::size_t string_buffer_size = 4096;  // texts handed around by commands
constexpr int first_user_variable = 1000;

struct Variable {
    VariableType type = VariableType::none;
    std::uint8_t dimension_count = 0;
    std::array<std::int32_t, max_variable_dimensions> dimensions{};
    std::int64_t element_count = 0;
    std::vector<std::int64_t> integers;
    std::vector<double> reals;
    std::vector<std::string> strings;      // each element's text, without its terminator
    std::vector<std::uint16_t> capacities; // allocated size of each text, terminator included
    bool declared = false;

    // System variables have a type and dimensions but no elements: their elements are selectors.
    bool has_storage() const {
        switch (type) {
        case VariableType::integer: return !integers.empty();
        case VariableType::real: return !reals.empty();
        case VariableType::string: return !strings.empty();
        default: return false;
        }
    }
};

// The value a variable's elements are filled with when it is defined.
struct InitialValue {
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
};

struct VariableStore {
    std::vector<Variable> slots;  // indexed by variable number
    std::uint32_t second_count = 0;

    Variable* find(std::int64_t number) {
        return number >= 0 && static_cast<std::uint64_t>(number) < slots.size()
                   ? &slots[static_cast<std::size_t>(number)]
                   : nullptr;
    }
};

// Counts the changes of any variable's type, declared state or storage, in every engine: code
// that checked its variables once (an integer program, a direct assignment) trusts that check
// while the count is the one it saw. Never 0, so a check not yet made never matches.
inline std::atomic<std::uint64_t> variable_layout_count{1};
inline std::uint64_t variable_layout() { return variable_layout_count.load(std::memory_order_relaxed); }
inline void variable_layout_changed() { variable_layout_count.fetch_add(1, std::memory_order_relaxed); }

// Element count of the dimensions; reports 101100 / 101110 (fatal) and returns -1 when outside
// 1..4000000.
std::int64_t checked_element_count(const Variable& v);

// A real value truncated toward zero, held to the int64 range (NaN gives 0).
std::int64_t truncate_to_int64(double d);

// Element setters used by every handler that writes a variable. An index outside the variable
// is ignored (returns -1 without a report); a wrong type reports 101140 (fatal).
int set_integer_element(Variable& v, std::int64_t index, std::int64_t value);
int set_float_element(Variable& v, std::int64_t index, double value);
int set_string_element(Variable& v, std::int64_t index, std::string_view text);
std::string_view get_string_element(const Variable& v, std::int64_t index);

// Gives the variable a type and fills every element with the initial value. Returns -1 after a
// report when the dimensions are outside the limits.
int define_variable(Variable& v, VariableType type, const InitialValue& value);

// Resizes a one-dimensional variable, keeping the first elements and clearing added ones.
int resize_variable(Variable& v, std::int64_t new_size);

// Compound assignment: operator codes 0..8 are =, +=, -=, *=, /=, %=, &=, |=, ^=.
int assign_integer(Variable& v, std::int64_t index, int op, std::int64_t value);
int assign_float(Variable& v, std::int64_t index, int op, double value);
int assign_string(Variable& v, std::int64_t index, int op, std::string_view text);

}  // namespace nv
