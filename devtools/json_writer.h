// A small writer for the JSON the engine and tools emit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nv {

// Appends to `out_` as the calls arrive, so calls must come in document order. The building
// methods return the writer so calls chain, as in key("x").value(1), and text() returns everything
// written so far.
class JsonWriter {
public:
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view utf8);
    JsonWriter& value(const char* utf8) { return value(std::string_view(utf8)); }
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
    JsonWriter& value(std::uint64_t number);
    JsonWriter& value(double number);
    JsonWriter& value(bool flag);

    const std::string& text() const { return out_; }

private:
    void begin_value();
    void close(char bracket);
    JsonWriter& raw(std::string_view token);

    std::string out_;
    // need_comma_ is set once the open container has a member. after_key_ keeps the next value on
    // its key's line. depth_ counts open containers for indentation.
    bool need_comma_ = false;
    bool after_key_ = false;
    int depth_ = 0;
};

}  // namespace nv
