// Little-endian byte writing and bounds-checked reading for the compiled file formats.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

class ByteWriter {
public:
    void u8(std::uint32_t v) { bytes_.push_back(static_cast<std::uint8_t>(v)); }
    void u16(std::uint32_t v) { u8(v); u8(v >> 8); }
    void u32(std::uint32_t v) { u16(v); u16(v >> 16); }
    void u64(std::uint64_t v) { u32(static_cast<std::uint32_t>(v)); u32(static_cast<std::uint32_t>(v >> 32)); }
    void f64(double v) { std::uint64_t b; std::memcpy(&b, &v, 8); u64(b); }
    void raw(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    void raw(std::string_view s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }
    void text_z(std::string_view s) { raw(s); u8(0); }
    void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void put_u32_at(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::size_t size() const { return bytes_.size(); }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Reads within a span; any read past the end sets the failed flag and yields zeros, so a parser
// checks `ok()` once at the end instead of after every field.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::uint32_t u8() { return take(1) ? data_[pos_ - 1] : 0; }
    std::uint32_t u16() { std::uint32_t a = u8(); return a | (u8() << 8); }
    std::uint32_t u32() { std::uint32_t a = u16(); return a | (u16() << 16); }
    std::uint64_t u64() { std::uint64_t a = u32(); return a | (static_cast<std::uint64_t>(u32()) << 32); }
    double f64() { std::uint64_t b = u64(); double v; std::memcpy(&v, &b, 8); return v; }
    std::span<const std::uint8_t> bytes(std::size_t n) {
        if (!take(n)) return {};
        return data_.subspan(pos_ - n, n);
    }
    std::string text(std::size_t n) {
        auto b = bytes(n);
        return std::string(b.begin(), b.end());
    }
    // A NUL-terminated text; a missing terminator fails.
    std::string text_z() {
        std::size_t end = pos_;
        while (end < data_.size() && data_[end] != 0) ++end;
        if (end >= data_.size()) { failed_ = true; pos_ = data_.size(); return {}; }
        std::string s(data_.begin() + static_cast<std::ptrdiff_t>(pos_), data_.begin() + static_cast<std::ptrdiff_t>(end));
        pos_ = end + 1;
        return s;
    }
    void skip(std::size_t n) { take(n); }
    void seek(std::size_t at) { if (at > data_.size()) { failed_ = true; at = data_.size(); } pos_ = at; }
    std::size_t pos() const { return pos_; }
    std::size_t left() const { return data_.size() - pos_; }
    bool ok() const { return !failed_; }
    // Nothing was missing and nothing is left: the file ends where its layout says.
    bool at_end() const { return !failed_ && pos_ == data_.size(); }

private:
    bool take(std::size_t n) {
        if (failed_ || n > data_.size() - pos_) { failed_ = true; pos_ = data_.size(); return false; }
        pos_ += n;
        return true;
    }
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace nv
