/*
 * Builds indented JSON in one string, in call order. begin_value writes the separator before every
 * value: one space right after a key, otherwise a comma if the container already has a member,
 * then a newline and two spaces per open level. Containers raise the depth and clear need_comma_,
 * and close lowers it and puts the bracket on its own line. Nothing is checked, so callers must
 * balance begin and end calls and follow each key with exactly one value.
 */
#include "devtools/json_writer.h"

#include <cmath>
#include <cstdio>

namespace nv {

// Trace of begin_object, key("a"), value(1), end_object: first {, then a newline, two spaces and
// "a", then : and a space, then 1, then a newline and }. An empty container comes out as {
// followed by a newline and }.
void JsonWriter::begin_value() {
    if (after_key_) {
        after_key_ = false;
        out_.push_back(' ');
        return;
    }
    if (need_comma_) out_.push_back(',');
    if (depth_ > 0) {
        out_.push_back('\n');
        out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    }
}

void JsonWriter::close(char bracket) {
    --depth_;
    out_.push_back('\n');
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    out_.push_back(bracket);
    need_comma_ = true;
}

JsonWriter& JsonWriter::begin_object() {
    begin_value();
    out_.push_back('{');
    ++depth_;
    need_comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    close('}');
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    begin_value();
    out_.push_back('[');
    ++depth_;
    need_comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    close(']');
    return *this;
}

// The name goes through value(), so it gets the comma, indentation and escaping of any string.
JsonWriter& JsonWriter::key(std::string_view name) {
    value(name);
    out_.push_back(':');
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view utf8) {
    begin_value();
    out_.push_back('"');
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out_ += buf;
            } else {
                out_.push_back(static_cast<char>(c));
            }
        }
    }
    out_.push_back('"');
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view token) {
    begin_value();
    out_ += token;
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) { return raw(std::to_string(number)); }
JsonWriter& JsonWriter::value(std::uint64_t number) { return raw(std::to_string(number)); }
JsonWriter& JsonWriter::value(bool flag) { return raw(flag ? "true" : "false"); }

JsonWriter& JsonWriter::value(double number) {
    // Infinities and NaN have no JSON form and are written as null. %.17g keeps enough digits to
    // read back the same double.
    if (!std::isfinite(number)) return raw("null");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", number);
    return raw(buf);
}

}  // namespace nv
