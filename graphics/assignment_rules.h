// How the layer commands combine an argument with an attribute's current value, by the
// argument's operator (0 set, 1 add, 2 subtract, 3 multiply, 4 divide; any other code leaves the
// value alone). Three rules: plain arithmetic, a lower bound, and a range.
//
// Setting is never clamped: a script may store any value, and only arithmetic is kept in
// bounds. The bounds are not symmetric either: adding is held below the maximum only and
// subtracting above the minimum only, so adding a negative number can still go below the
// minimum. Arithmetic wraps around in 64 bits; dividing by zero leaves the value alone.
#pragma once

#include <algorithm>
#include <cstdint>

namespace nv::assign {

enum Operator : std::uint8_t { set = 0, add = 1, subtract = 2, multiply = 3, divide = 4 };

namespace detail {
inline std::int64_t wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }
inline std::int64_t sum(std::int64_t a, std::int64_t b) { return wrap(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b)); }
inline std::int64_t difference(std::int64_t a, std::int64_t b) { return wrap(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)); }
inline std::int64_t product(std::int64_t a, std::int64_t b) { return wrap(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b)); }
// Truncates toward zero; the one overflowing case (minimum / -1) wraps like the others.
inline std::int64_t quotient(std::int64_t a, std::int64_t b) { return b == -1 ? difference(0, a) : a / b; }
}  // namespace detail

inline std::int64_t plain(std::uint8_t op, std::int64_t old, std::int64_t v) {
    switch (op) {
    case set: return v;
    case add: return detail::sum(old, v);
    case subtract: return detail::difference(old, v);
    case multiply: return detail::product(old, v);
    case divide: return v == 0 ? old : detail::quotient(old, v);
    default: return old;
    }
}

inline std::int64_t at_least(std::uint8_t op, std::int64_t old, std::int64_t v, std::int64_t min) {
    switch (op) {
    case set: return v;
    case add: return detail::sum(old, v);
    case subtract: return std::max(detail::difference(old, v), min);
    case multiply: return std::max(detail::product(old, v), min);
    case divide: return v == 0 ? old : std::max(detail::quotient(old, v), min);
    default: return old;
    }
}

inline std::int64_t within(std::uint8_t op, std::int64_t old, std::int64_t v, std::int64_t min, std::int64_t max) {
    switch (op) {
    case set: return v;
    case add: return std::min(detail::sum(old, v), max);
    case subtract: return std::max(detail::difference(old, v), min);
    case multiply: return std::clamp(detail::product(old, v), min, max);
    case divide: return v == 0 ? old : std::clamp(detail::quotient(old, v), min, max);
    default: return old;
    }
}

}  // namespace nv::assign
