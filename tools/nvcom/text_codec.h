// UTF-8 to Shift-JIS conversion for script texts, with the position of a character that has no
// Shift-JIS form.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nv::nvcom {

class TextCodec {
public:
    TextCodec();
    ~TextCodec();
    TextCodec(const TextCodec&) = delete;
    TextCodec& operator=(const TextCodec&) = delete;

    // The Shift-JIS bytes of `utf8`, or nothing with `bad_offset` set to the byte offset of the
    // first character that cannot be converted.
    std::optional<std::string> to_sjis(std::string_view utf8, std::size_t& bad_offset);

private:
    void* handle_;
};

// True when `text` is well-formed UTF-8; otherwise `bad_offset` is the first bad byte.
bool valid_utf8(std::string_view text, std::size_t& bad_offset);

}  // namespace nv::nvcom
