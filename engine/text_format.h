// printf-style formatting of report texts into a fixed-size buffer.
//
// Format texts come from data (the project's error text file), so they are never handed to
// the C library: this formatter reads only the arguments it was given, prints nothing for a
// conversion without an argument, and cuts at the capacity without splitting a Shift-JIS
// character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace nv {

class FormatArg {
public:
    enum class Kind { integer, real, text };

    template <class T>
        requires std::is_integral_v<T>
    FormatArg(T v) : kind_(Kind::integer), integer_(static_cast<std::int64_t>(v)) {}
    FormatArg(double v) : kind_(Kind::real), real_(v) {}
    FormatArg(const char* s) : kind_(Kind::text), text_(s ? s : "") {}
    FormatArg(std::string_view s) : kind_(Kind::text), text_(s) {}
    FormatArg(const std::string& s) : kind_(Kind::text), text_(s) {}

    Kind kind() const { return kind_; }
    std::int64_t integer() const { return integer_; }
    double real() const { return real_; }
    std::string_view text() const { return text_; }

private:
    Kind kind_;
    std::int64_t integer_ = 0;
    double real_ = 0;
    std::string_view text_;
};

// Formats `format` with `args`; the result holds at most `capacity - 1` bytes, like a C buffer
// of `capacity` bytes with its terminator.
std::string format_text(std::string_view format, std::span<const FormatArg> args,
                        std::size_t capacity);

// Cuts `text` to at most `max_bytes` without leaving half of a Shift-JIS character.
void cut_text(std::string& text, std::size_t max_bytes);

// Doubles every "%" so the text can be used inside a format.
std::string escape_percent(std::string_view text);

}  // namespace nv
