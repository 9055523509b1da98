// The placement computation command (opcode 47, placement_compute): reads the settings from an
// integer and a real array and writes the results into elements 31..34 of the real array.
#include <algorithm>
#include <type_traits>

#include "engine/engine.h"
#include "graphics/layer_commands.h"
#include "graphics/placement.h"
#include "script/arguments.h"
#include "script/commands/commands.h"
#include "script/system_variable_readers.h"
#include "script/vm_state.h"

namespace nv {

namespace {

constexpr int opcode = 47;
constexpr std::int64_t first_result = 31;

// Element k of a variable as a number; an element the variable lacks reads 0. System
// variables give their computed values.
template <class T>
T as(double v) {
    if constexpr (std::is_same_v<T, double>) return v;
    else return truncate_to_int64(v);
}

template <class T>
T element(Engine& e, int number, const Variable& v, std::int64_t k) {
    const std::int64_t count = number < first_user_variable ? std::max<std::int64_t>(v.element_count, 1) : v.element_count;
    if (k < 0 || k >= count) return 0;
    const auto i = static_cast<std::size_t>(k);
    if (number < first_user_variable) {
        if (v.type == VariableType::real) return as<T>(read_system_float(e, number, k));
        if (v.type == VariableType::integer) return static_cast<T>(read_system_integer(e, number, k));
        return 0;
    }
    switch (v.type) {
    case VariableType::integer: return i < v.integers.size() ? static_cast<T>(v.integers[i]) : 0;
    case VariableType::real: return i < v.reals.size() ? as<T>(v.reals[i]) : 0;
    default: return 0;
    }
}

int placement_compute() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, opcode) != 0) return -1;
    Arguments& a = s.args;
    if (!a.present(0) || !a.present(1)) return 0;
    const int ints_number = a.slot(0).variable;
    const int reals_number = a.slot(1).variable;
    const Variable* ints = s.variables.find(ints_number);
    Variable* reals = s.variables.find(reals_number);
    if (ints == nullptr || reals == nullptr) return 0;

    // Only the elements the computation uses are read: a system variable's reader runs for
    // each element asked for.
    PlacementSettings settings;
    for (const std::size_t k : {1, 2, 4, 5, 6, 7})
        settings.i[k] = element<std::int64_t>(e, ints_number, *ints, static_cast<std::int64_t>(k));
    for (std::size_t k = 3; k < settings.f.size(); ++k)
        settings.f[k] = element<double>(e, reals_number, *reals, static_cast<std::int64_t>(k));
    const PlacementResult result = compute_placement(settings);

    // The setter takes the elements the array has (an integer array truncates, a text array
    // reports 101140 for each); system variables have none to write.
    if (reals_number < first_user_variable) return 0;
    for (std::int64_t k = 0; k < 4; ++k) {
        if (first_result + k < reals->element_count) {
            set_float_element(*reals, first_result + k, result.r[static_cast<std::size_t>(k)]);
        }
    }
    return 0;
}

}  // namespace

void install_placement_handler(HandlerTable& table) { table[opcode] = placement_compute; }

}  // namespace nv
