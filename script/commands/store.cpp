// Storing command results into the variable element an argument referred to.
#include "engine/engine.h"
#include "script/commands/commands.h"
#include "script/vm_state.h"

namespace nv {

namespace {

// System variables have no elements to store into: the setters leave them alone.
Variable* destination_of(Engine& e, const ArgumentSlot& destination) {
    // Returns null when the variable is not found or has no storage, so the setters below treat
    // both as a missing destination.
    Variable* v = script_state(e).variables.find(destination.variable);
    return v != nullptr && v->has_storage() ? v : nullptr;
}

int wrong_type() {
    report_error_at_plain(101140, true);
    // -2 marks a type mismatch and comes with a report; the -1 returns below mean no destination,
    // unreported, and callers here treat only -2 as failure.
    return -2;
}

}  // namespace

int store_integer(Engine& e, const ArgumentSlot& destination, std::int64_t value) {
    Variable* v = destination_of(e, destination);
    if (v == nullptr || v->type == VariableType::none) return -1;
    // Every type other than string takes the integer through set_integer_element.
    if (v->type == VariableType::string) return wrong_type();
    set_integer_element(*v, destination.element, value);
    return 0;
}

int store_real(Engine& e, const ArgumentSlot& destination, double value) {
    Variable* v = destination_of(e, destination);
    if (v == nullptr || v->type == VariableType::none) return -1;
    if (v->type == VariableType::string) return wrong_type();
    set_float_element(*v, destination.element, value);
    return 0;
}

int store_text(Engine& e, const ArgumentSlot& destination, const std::string& text) {
    Variable* v = destination_of(e, destination);
    if (v == nullptr || v->type == VariableType::none) return -1;
    if (v->type != VariableType::string) return wrong_type();
    set_string_element(*v, destination.element, text);
    return 0;
}

// A string destination gets the text; any other typed destination gets 0.
int store_text_or_zero(Engine& e, const ArgumentSlot& destination, const std::string& text) {
    const Variable* v = destination_of(e, destination);
    if (v == nullptr || v->type == VariableType::none) return -1;
    return v->type == VariableType::string ? store_text(e, destination, text) : store_integer(e, destination, 0);
}

int store_text_if_string(Engine& e, const ArgumentSlot& destination, const std::string& text) {
    const Variable* v = destination_of(e, destination);
    // A destination of another type is skipped without a report and returns -1.
    if (v == nullptr || v->type != VariableType::string) return -1;
    return store_text(e, destination, text);
}

}  // namespace nv
