/*
 * Gives the variable store its element access, definition, resizing and typed compound assignment.
 * define_variable and resize_variable bump the global layout count before rebuilding a variable's
 * vectors, so checks cached against the old layout stop matching. assign_integer and assign_float
 * forward to each other so that the variable's type, not the value's, decides the arithmetic.
 * Integer arithmetic wraps through unsigned 64-bit math, and each string element keeps a 16-bit
 * capacity alongside its text.
 */
#include "script/variables.h"

#include <algorithm>
#include <limits>

#include "engine/engine.h"

namespace nv {

namespace {

// Also false for a variable whose vectors are empty, such as a system variable, so writes to one
// are ignored without a report.
bool in_range(const Variable& v, std::int64_t index) {
    return index >= 0 && index < v.element_count && v.has_storage();
}

std::size_t at(std::int64_t index) { return static_cast<std::size_t>(index); }

// Unsigned arithmetic wraps modulo 2^64 where signed overflow would be undefined. For example,
// INT64_MAX + 1 gives INT64_MIN.
std::int64_t wrap_add(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t wrap_sub(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
std::int64_t wrap_mul(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

// Capacity only grows and is capped at 0xFFFF. A 70000-byte text is still stored whole but records
// capacity 65535.
void store_text(Variable& v, std::size_t i, std::string_view text) {
    const std::size_t needed = text.size() + 1;
    if (v.capacities[i] < needed) v.capacities[i] = static_cast<std::uint16_t>(std::min<std::size_t>(needed, 0xFFFF));
    v.strings[i].assign(text);
}

void fill_empty(Variable& v, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        switch (v.type) {
        case VariableType::integer: v.integers[i] = 0; break;
        case VariableType::real: v.reals[i] = 0; break;
        case VariableType::string:
            v.strings[i].clear();
            // An empty text keeps room for at least its terminator.
            if (v.capacities[i] == 0) v.capacities[i] = 1;
            break;
        default: break;
        }
    }
}

}  // namespace

std::int64_t truncate_to_int64(double d) {
    // NaN is the only value not equal to itself.
    if (!(d == d)) return 0;
    // The bounds are ±2^63, where a cast would be undefined, so 1e19 clamps to INT64_MAX.
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

std::int64_t checked_element_count(const Variable& v) {
    std::int64_t count = 1;
    // The count is checked after each multiply, so the running count (at most 4000000) times an
    // int32 dimension stays within int64. A zero or negative dimension stops the loop and reports
    // 101110. With no dimensions the count is 1.
    for (int d = 0; d < v.dimension_count; ++d) {
        count *= v.dimensions[static_cast<std::size_t>(d)];
        if (count > max_element_count) {
            report_error_at(101100, true, max_element_count);
            return -1;
        }
        if (count <= 0) break;
    }
    if (count <= 0) {
        report_error_at_plain(101110, true);
        return -1;
    }
    return count;
}

// Plain assignment is op 0 of the compound setters, so type conversion follows those functions.
int set_integer_element(Variable& v, std::int64_t index, std::int64_t value) {
    return assign_integer(v, index, 0, value);
}

int set_float_element(Variable& v, std::int64_t index, double value) {
    return assign_float(v, index, 0, value);
}

int set_string_element(Variable& v, std::int64_t index, std::string_view text) {
    return assign_string(v, index, 0, text);
}

// Returns an empty view for a wrong type or an index out of range. The view points into the
// element and lasts until that string changes.
std::string_view get_string_element(const Variable& v, std::int64_t index) {
    if (v.type != VariableType::string || !in_range(v, index)) return {};
    return v.strings[at(index)];
}

int define_variable(Variable& v, VariableType type, const InitialValue& value) {
    const std::int64_t count = checked_element_count(v);
    if (count < 0) return -1;
    // The count is bumped after the size check, so a rejected definition leaves it unchanged.
    variable_layout_changed();
    v.type = type;
    v.element_count = count;
    v.integers.clear();
    v.reals.clear();
    v.strings.clear();
    v.capacities.clear();
    const auto n = static_cast<std::size_t>(count);
    switch (type) {
    case VariableType::integer: v.integers.assign(n, value.integer); break;
    case VariableType::real: v.reals.assign(n, value.real); break;
    case VariableType::string:
        v.strings.assign(n, value.text);
        v.capacities.assign(n, static_cast<std::uint16_t>(std::min<std::size_t>(value.text.size() + 1, 0xFFFF)));
        break;
    default: break;
    }
    return 0;
}

int resize_variable(Variable& v, std::int64_t new_size) {
    if (new_size <= 0 || new_size > max_element_count) return -1;
    variable_layout_changed();
    const auto old_n = static_cast<std::size_t>(v.element_count);
    const auto n = static_cast<std::size_t>(new_size);
    switch (v.type) {
    case VariableType::integer: v.integers.resize(n); break;
    case VariableType::real: v.reals.resize(n); break;
    case VariableType::string:
        v.strings.resize(n);
        v.capacities.resize(n);
        break;
    default: return -1;
    }
    v.element_count = new_size;
    v.dimensions[0] = static_cast<std::int32_t>(new_size);
    // Added string elements start with capacity 0 from resize; fill_empty raises it to 1.
    if (n > old_n) fill_empty(v, old_n, n);
    return 0;
}

int assign_integer(Variable& v, std::int64_t index, int op, std::int64_t value) {
    // An integer written to a real variable goes through the real path as a double.
    if (v.type == VariableType::real) return assign_float(v, index, op, static_cast<double>(value));
    if (v.type != VariableType::integer) {
        report_error_at_plain(101140, true);
        return -1;
    }
    if (!in_range(v, index)) return -1;
    std::int64_t& e = v.integers[at(index)];
    switch (op) {
    case 0: e = value; break;
    case 1: e = wrap_add(e, value); break;
    case 2: e = wrap_sub(e, value); break;
    case 3: e = wrap_mul(e, value); break;
    case 4:
        // A zero divisor leaves the element unchanged. Dividing by -1 is done as wrapping negation
        // because INT64_MIN / -1 overflows, so INT64_MIN stays INT64_MIN. Division truncates
        // toward zero: -7 / 2 gives -3.
        if (value != 0) e = (value == -1) ? wrap_sub(0, e) : e / value;
        break;
    case 5:
        // Remainder by -1 is set to 0 directly for the same reason; -7 % 2 gives -1.
        if (value != 0) e = (value == -1) ? 0 : e % value;
        break;
    case 6: e &= value; break;
    case 7: e |= value; break;
    case 8: e ^= value; break;
    default: break;
    }
    return 0;
}

int assign_float(Variable& v, std::int64_t index, int op, double value) {
    // For an integer variable the real value is truncated toward zero before any operator, so 3 +=
    // 2.9 gives 5.
    if (v.type == VariableType::integer && op == 0) return assign_integer(v, index, 0, truncate_to_int64(value));
    if (v.type == VariableType::integer) {
        // An integer element combined with a real value: the value is truncated first.
        return assign_integer(v, index, op, truncate_to_int64(value));
    }
    if (v.type != VariableType::real) {
        report_error_at_plain(101140, true);
        return -1;
    }
    if (!in_range(v, index)) return -1;
    double& e = v.reals[at(index)];
    switch (op) {
    case 0: e = value; break;
    case 1: e += value; break;
    case 2: e -= value; break;
    case 3: e *= value; break;
    case 4:
        if (value != 0.0) e /= value;
        break;
    case 5: {
        // Both sides are truncated to integers, so 7.9 %= 2.5 becomes 7 % 2 = 1. A divisor that
        // truncates to 0, such as 0.5, leaves the element unchanged.
        const std::int64_t b = truncate_to_int64(value);
        if (value != 0.0 && b != 0) {
            const std::int64_t a = truncate_to_int64(e);
            e = static_cast<double>(b == -1 ? 0 : a % b);
        }
        break;
    }
    // Bitwise operators work on the truncated values and store the result back as a double.
    case 6: e = static_cast<double>(truncate_to_int64(e) & truncate_to_int64(value)); break;
    case 7: e = static_cast<double>(truncate_to_int64(e) | truncate_to_int64(value)); break;
    case 8: e = static_cast<double>(truncate_to_int64(e) ^ truncate_to_int64(value)); break;
    default: break;
    }
    return 0;
}

int assign_string(Variable& v, std::int64_t index, int op, std::string_view text) {
    // Strings take only = and +=. Any other operator reports 101140, as a type mismatch does.
    if (v.type != VariableType::string || (op != 0 && op != 1)) {
        report_error_at_plain(101140, true);
        return -1;
    }
    if (!in_range(v, index)) return -1;
    const std::size_t i = at(index);
    if (op == 0) {
        store_text(v, i, text);
    } else {
        // The current text is copied before appending, so text may safely view this same element.
        std::string joined = v.strings[i];
        joined.append(text);
        store_text(v, i, joined);
    }
    return 0;
}

}  // namespace nv
