/*
 * Turns a save file's bytes into a readable listing, and writes a layer record's picture out as
 * PNG. dump_save_file reads the file header. Then, for each non-zero slot of the block table, it
 * calls read_block to locate and inflate the block, and passes the payload to describe_picture or
 * describe_variable according to the record's kind. Each step adds text and sets the caller's
 * `damaged` flag when it meets damage; nothing here ever clears the flag. decode_save_picture
 * parses a FILE.sd:BLOCK argument from the right, goes through the same header, table and
 * read_block steps, and reuses their messages when it refuses.
 */
#include "tools/nvdump/save_dump.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/encoding.h"
#include "host/headless/png_writer.h"
#include "save/save_format.h"
#include "storage/data_file.h"

namespace nv::nvdump {

namespace {

// At most this many values of a variable are printed; for an array of 20 elements, 16 values are
// shown, followed by "... (4 more)".
constexpr std::size_t shown_values = 16;

std::string number_text(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Keeps a text on one line: after the conversion to UTF-8, a newline becomes \n, and quotes and
// backslashes get a backslash, so a"b prints as "a\"b".
std::string quoted_utf8(std::string_view sjis) {
    std::string out = "\"";
    for (char c : host::sjis_to_utf8(sjis)) {
        if (c == '\n') out += "\\n";
        else if (c == '"' || c == '\\') { out += '\\'; out += c; }
        else out += c;
    }
    return out + "\"";
}

const char* type_name(std::uint32_t type) {
    switch (type) {
    case 1: return "int";
    case 2: return "real";
    case 3: return "str";
    default: return "?";
    }
}

// Sets `damaged` and returns a one-line reason for each refusal from read_variable_payload, and
// for data that does not split into `count` texts or numbers.
std::string describe_variable(std::span<const std::uint8_t> payload, bool& damaged) {
    save::VariablePayload v;
    switch (save::read_variable_payload(payload, v)) {
    case save::VariableResult::bad_type: damaged = true; return "  type " + std::to_string(v.type) + ", which no variable has\n";
    case save::VariableResult::bad_dimension_count:
        damaged = true;
        return "  " + std::string(type_name(v.type)) + " with " + std::to_string(v.dimension_count) + " dimensions (at most 8)\n";
    case save::VariableResult::data_too_large:
        damaged = true;
        return "  data of " + std::to_string(v.data_size) + " bytes, above the limit of 40000000\n";
    case save::VariableResult::damaged: damaged = true; return "  the payload ends inside its fields\n";
    case save::VariableResult::ok: break;
    }
    std::string out = "  " + std::string(type_name(v.type));
    // No dimensions means a single value; otherwise the sizes are listed in order, e.g. " [3, 4]".
    if (v.dimension_count == 0) {
        out += ", one element";
    } else {
        out += " [";
        for (std::uint32_t d = 0; d < v.dimension_count; ++d) out += (d ? ", " : "") + std::to_string(v.dimensions[d]);
        out += "]";
    }
    const std::int64_t count = save::payload_element_count(v);
    std::vector<std::string> values;
    if (v.type == 3) {
        std::vector<std::string_view> texts;
        // A negative element count is refused before read_texts sees it; read_numbers gets the
        // same check below.
        if (count < 0 || !save::read_texts(v, count, texts)) {
            damaged = true;
            return out + ": " + std::to_string(v.data_size) + " bytes of data that are not its texts\n";
        }
        for (std::size_t i = 0; i < texts.size() && i < shown_values; ++i) values.push_back(quoted_utf8(texts[i]));
    } else {
        std::vector<std::uint64_t> bits;
        if (count < 0 || !save::read_numbers(v, count, bits)) {
            damaged = true;
            return out + ": " + std::to_string(v.data_size) + " bytes of data that are not its numbers\n";
        }
        for (std::size_t i = 0; i < bits.size() && i < shown_values; ++i) {
            // Each element is 64 raw bits: type 1 reads them as a signed integer, and any other
            // type reads them as a double through bit_cast, with no numeric conversion.
            values.push_back(v.type == 1 ? std::to_string(static_cast<std::int64_t>(bits[i]))
                                         : number_text(std::bit_cast<double>(bits[i])));
        }
    }
    out += " =";
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : " ") + values[i];
    // Both negative-count paths have returned by now, so the size_t cast is on a count of 0 or
    // more.
    if (static_cast<std::size_t>(count) > values.size()) {
        out += " ... (" + std::to_string(count - static_cast<std::int64_t>(values.size())) + " more)";
    }
    return out + "\n";
}

std::string describe_picture(std::span<const std::uint8_t> payload, bool& damaged) {
    save::LayerImagePayload p;
    switch (save::read_layer_image_payload(payload, p)) {
    case save::LayerImageResult::bad_record_size: damaged = true; return "  a layer record image of another size than 1520 bytes\n";
    case save::LayerImageResult::damaged: damaged = true; return "  picture sizes that do not agree with the data\n";
    case save::LayerImageResult::ok: break;
    }
    const save::LayerImageFields& f = p.fields;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "  picture %d x %d; saved at x %lld, y %lld, opacity %d, visible %u, alpha %u, blend mode %u\n",
                  f.width, f.height, static_cast<long long>(f.x), static_cast<long long>(f.y), f.opacity, f.visible,
                  f.alpha_flag, f.blend_mode);
    return buf;
}

// dump_save_file still prints the kind and sizes of a located block whose payload failed, so
// `located` and `problem` are kept apart.
struct Block {
    bool located = false;  // its header lies inside the file
    save::RecordHeader header;
    std::vector<std::uint8_t> payload;
    std::string problem;  // empty when the payload was read
};

// The order of the checks keeps each subtraction from wrapping: offset is compared with the size
// before file.size() - offset is taken, and compressed_size is compared with the bytes left rather
// than added to offset.
Block read_block(std::span<const std::uint8_t> file, std::uint32_t offset) {
    Block b;
    if (offset > file.size() || file.size() - offset < save::block_header_size) {
        b.problem = "the block lies past the end of the file";
        return b;
    }
    b.located = true;
    // The record header starts 4 bytes into the block, after the block number that dump_save_file
    // reads.
    b.header = save::read_record_header(
        std::span<const std::uint8_t, save::record_header_size>(file.data() + offset + 4, save::record_header_size));
    if (b.header.compressed_size > file.size() - offset - save::block_header_size) {
        b.problem = "its compressed data runs past the end of the file";
        return b;
    }
    switch (save::inflate_payload(b.header, file.subspan(offset + save::block_header_size, b.header.compressed_size),
                                  b.payload)) {
    case save::PayloadResult::ok: break;
    case save::PayloadResult::damaged: b.problem = "its data does not inflate to the size it states"; break;
    case save::PayloadResult::out_of_memory: b.problem = "its data is too large to inflate here"; break;
    }
    return b;
}

std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

bool read_whole(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

std::string dump_save_file(std::span<const std::uint8_t> file, bool& damaged) {
    std::string out;
    save::FileHeader header;
    // not_save_file covers both a wrong magic and a block table cut short; comparing the first
    // four bytes with file_magic tells the two apart.
    switch (save::read_file_header(file, header)) {
    case save::HeaderResult::not_save_file:
        damaged = true;
        return file.size() >= 4 && std::equal(file.begin(), file.begin() + 4, save::file_magic)
                   ? "not a save file: the block table is cut short\n"
                   : "not a save file: it does not start with NVSD\n";
    case save::HeaderResult::other_version:
        damaged = true;
        return "a save file of version " + std::to_string(u32_at(file, 4)) + "; this engine reads version 192\n";
    case save::HeaderResult::ok: break;
    }
    out += "save file, version 192: " + std::to_string(header.block_count) + " blocks stored, a table of " +
           std::to_string(header.table_entries) + " entries, " + std::to_string(file.size()) + " bytes\n";
    int listed = 0;
    // Slot j is at table index j - 1. A zero offset marks an empty slot, which is neither printed
    // nor counted.
    for (int j = 1; j <= save::block_limit; ++j) {
        const std::uint32_t offset = header.table[static_cast<std::size_t>(j - 1)];
        if (offset == 0) continue;
        ++listed;
        out += "block " + std::to_string(j) + " at " + std::to_string(offset);
        const Block b = read_block(file, offset);
        if (!b.located) {
            damaged = true;
            out += ": " + b.problem + "\n";
            continue;
        }
        // The block's first four bytes hold a number. When it differs from the slot, this is
        // noted, but `damaged` is not set.
        const std::uint32_t number = u32_at(file, offset);
        const bool picture = b.header.kind == static_cast<std::uint8_t>(save::RecordKind::layer_image);
        // Kind 0 is called a variable. Every kind other than a layer image is then handed to
        // describe_variable.
        out += std::string(": ") + (picture ? "layer image" : b.header.kind == 0 ? "variable" : "record of kind " + std::to_string(b.header.kind)) +
               ", " + std::to_string(b.header.compressed_size) + " bytes compressed from " +
               std::to_string(b.header.payload_size) + "\n";
        if (number != static_cast<std::uint32_t>(j)) out += "  (the block there says it is block " + std::to_string(number) + ")\n";
        if (!b.problem.empty()) {
            damaged = true;
            out += "  " + b.problem + "\n";
            continue;
        }
        out += picture ? describe_picture(b.payload, damaged) : describe_variable(b.payload, damaged);
    }
    // `listed` counts the non-empty slots. A difference from the header's count is noted in the
    // listing without setting `damaged`.
    if (static_cast<std::uint32_t>(listed) != header.block_count) {
        out += "the header counts " + std::to_string(header.block_count) + " blocks; the table has " +
               std::to_string(listed) + "\n";
    }
    return out;
}

// True when the text before any of the colons ends in ".sd": "a:b.sd:3" matches at its second
// colon, so a file name may itself hold colons.
bool is_save_block_argument(const std::string& argument) {
    const auto colon = argument.find(':');
    if (colon == std::string::npos) return false;
    for (auto at = argument.find(':'); at != std::string::npos; at = argument.find(':', at + 1)) {
        if (ends_with(std::string_view(argument).substr(0, at), ".sd")) return true;
    }
    return false;
}

int decode_save_picture(const std::string& argument, const std::string& out) {
    // FILE.sd:BLOCK or FILE.sd:BLOCK:1, read from the right: the file's name may hold colons.
    std::string path = argument;
    std::vector<int> numbers;
    // Takes up to two numbers off the right end and stops at a part that is not a whole number:
    // "x.sd:5:1" gives the numbers 5 and 1 and the path "x.sd".
    while (numbers.size() < 2) {
        const auto colon = path.rfind(':');
        if (colon == std::string::npos) break;
        const std::string part = path.substr(colon + 1);
        int n = 0;
        const auto r = std::from_chars(part.data(), part.data() + part.size(), n);
        // The parse must use up the whole part, so an empty part or "5a" ends the loop. A leading
        // minus does parse, and the block check below refuses it as less than 1.
        if (part.empty() || r.ec != std::errc() || r.ptr != part.data() + part.size()) break;
        numbers.insert(numbers.begin(), n);
        path.resize(colon);
        if (ends_with(path, ".sd")) break;
    }
    if (numbers.empty() || !ends_with(path, ".sd") || (numbers.size() == 2 && numbers[1] != 1)) {
        std::fprintf(stderr, "nvdump: %s: give a block as FILE.sd:BLOCK (a block holds one record: FILE.sd:BLOCK:1)\n",
                     argument.c_str());
        return 1;
    }
    const int block = numbers[0];
    std::vector<std::uint8_t> file;
    if (!read_whole(path, file)) {
        std::fprintf(stderr, "nvdump: cannot read %s\n", path.c_str());
        return 1;
    }
    save::FileHeader header;
    // On a bad header, dump_save_file returns only its one-line reason, which is printed after the
    // path.
    if (save::read_file_header(file, header) != save::HeaderResult::ok) {
        bool damaged = false;
        std::fprintf(stderr, "nvdump: %s: %s", path.c_str(), dump_save_file(file, damaged).c_str());
        return 1;
    }
    if (block < 1 || block > save::block_limit || header.table[static_cast<std::size_t>(block - 1)] == 0) {
        std::fprintf(stderr, "nvdump: %s has no block %d\n", path.c_str(), block);
        return 1;
    }
    const Block b = read_block(file, header.table[static_cast<std::size_t>(block - 1)]);
    if (!b.problem.empty()) {
        std::fprintf(stderr, "nvdump: %s, block %d: %s\n", path.c_str(), block, b.problem.c_str());
        return 1;
    }
    if (b.header.kind != static_cast<std::uint8_t>(save::RecordKind::layer_image)) {
        std::fprintf(stderr, "nvdump: %s, block %d holds a variable, not a picture\n", path.c_str(), block);
        return 1;
    }
    save::LayerImagePayload picture;
    // describe_picture's refusal starts with two spaces and ends with a newline, so it fits after
    // "block N:" as it is.
    if (save::read_layer_image_payload(b.payload, picture) != save::LayerImageResult::ok) {
        bool damaged = false;
        std::fprintf(stderr, "nvdump: %s, block %d:%s", path.c_str(), block, describe_picture(b.payload, damaged).c_str());
        return 1;
    }
    const int w = picture.fields.width, h = picture.fields.height;
    if (w > 8192) {
        std::fprintf(stderr, "nvdump: %s, block %d: a picture %d pixels wide, more than 8192\n", path.c_str(), block, w);
        return 1;
    }
    // A loaded picture gets a fresh layer record, whose alpha flag is off: the engine shows it
    // opaque, and so is it written (a saved window folder, for one, holds no alpha at all).
    std::vector<std::uint8_t> opaque(picture.pixels.begin(), picture.pixels.end());
    // Each pixel takes 4 bytes, matching the pitch w * 4 passed to write_png. Starting at index 3,
    // every fourth byte, the last byte of each pixel, is set to 255.
    for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    if (!host::write_png(out, opaque.data(), w, h, w * 4)) {
        std::fprintf(stderr, "nvdump: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s, block %d: %d x %d -> %s\n", path.c_str(), block, w, h, out.c_str());
    return 0;
}

}  // namespace nv::nvdump
