/*
 * Compares, lowers and folds data names byte by byte. Each routine skips the byte after a lead
 * byte, so that byte is never lowered, and in folded_name never turned from "/" into "\".
 */
#include "storage/names.h"

#include <cstdint>

namespace nv {

namespace {

constexpr bool is_lead(char c) { return static_cast<std::uint8_t>(c) >= 0x81; }
constexpr char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A two-byte character must match byte for byte. A lead byte in the last position falls to
        // the letter test instead.
        if (is_lead(a[i]) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
        } else if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string lowered_name(std::string_view name) {
    std::string out(name);
    lower_name(out);
    return out;
}

void lower_name(std::string& name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (is_lead(name[i])) {
            ++i;
        } else {
            name[i] = lower(name[i]);
        }
    }
}

std::string folded_name(std::string_view name) {
    std::string out(name);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (is_lead(out[i])) {
            ++i;
        } else if (out[i] == '/') {
            out[i] = '\\';
        } else {
            out[i] = lower(out[i]);
        }
    }
    return out;
}

bool is_trail_byte(std::string_view name, std::size_t i) {
    bool trail = false;
    // A trail byte cannot be told by its value, so it scans from the start: for lead, trail, 'x',
    // i=1 gives true and i=2 false.
    for (std::size_t k = 0; k < i; ++k) trail = !trail && is_lead(name[k]);
    return trail;
}

}  // namespace nv
