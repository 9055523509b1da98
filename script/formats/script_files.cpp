/*
 * Writes and reads the compiled file formats: error texts, command definitions, variable counts,
 * the script list, variable declarations, labels and script bodies. Each writer opens with
 * `header` (tag, then compiled_format_version) and lays out little-endian fields with ByteWriter.
 * Most readers skip those 8 bytes without checking them, then rely on ByteReader's sticky failure
 * flag. They append a record only while the reader is still ok, and succeed only when the data
 * ends exactly where the layout does. A reader that fails can leave the records it had already
 * read in the output.
 */
#include "script/formats/script_files.h"

#include <zlib.h>

#include <algorithm>

#include "script/compiled_file.h"
#include "script/formats/byte_io.h"

namespace nv {

namespace {

void header(ByteWriter& w, std::uint32_t tag) {
    w.u32(tag);
    w.u32(compiled_format_version);
}

}  // namespace

// --- nve.vbn -------------------------------------------------------------------------------

std::vector<std::uint8_t> write_error_text_file(const std::vector<ErrorText>& texts) {
    ByteWriter w;
    header(w, file_tags::error_texts);
    // A record count followed by a reserved zero u32. The reader skips that u32 unread.
    w.u32(static_cast<std::uint32_t>(texts.size()));
    w.u32(0);
    for (const ErrorText& t : texts) {
        w.u32(t.number);
        w.text_z(t.text);
    }
    return w.take();
}

bool read_error_text_file(std::span<const std::uint8_t> file, std::vector<ErrorText>& texts) {
    ByteReader r(file);
    // Tag and version are skipped, not checked.
    r.skip(8);
    const std::uint32_t count = r.u32();
    r.skip(4);
    texts.clear();
    for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
        ErrorText t;
        t.number = r.u32();
        t.text = r.text_z();
        if (r.ok()) texts.push_back(std::move(t));
    }
    return r.at_end();
}

// --- nvc.vbn -------------------------------------------------------------------------------

std::vector<std::uint8_t> write_command_definitions_file(const CommandDefinitionsFile& file) {
    ByteWriter w;
    header(w, file_tags::commands);
    w.u32(static_cast<std::uint32_t>(file.commands.size()));
    w.u32(0);
    for (const CommandDefinition& c : file.commands) {
        w.text_z(c.name);
        // The argument count is one byte. Each argument is its NUL-terminated name followed by the
        // eval byte and the check byte.
        w.u8(static_cast<std::uint32_t>(c.args.size()));
        for (const ArgumentDefinition& a : c.args) {
            w.text_z(a.name);
            w.u8(a.eval);
            w.u8(a.check);
        }
    }
    // The texts have no count in the file. The reader fills exactly as many as `crt_error_texts`
    // holds, so both sides must agree on its size.
    for (const std::string& t : file.crt_error_texts) w.text_z(t);
    // The map is written with no length prefix. The reader takes input_code_map_size bytes and
    // then expects the file to end.
    w.raw(file.input_code_map);
    return w.take();
}

bool read_command_definitions_file(std::span<const std::uint8_t> data, CommandDefinitionsFile& file) {
    ByteReader r(data);
    r.skip(8);
    const std::uint32_t count = r.u32();
    r.skip(4);
    file.commands.clear();
    for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
        CommandDefinition c;
        c.name = r.text_z();
        const std::uint32_t args = r.u8();
        for (std::uint32_t a = 0; a < args && r.ok(); ++a) {
            ArgumentDefinition d;
            d.name = r.text_z();
            d.eval = static_cast<std::uint8_t>(r.u8());
            d.check = static_cast<std::uint8_t>(r.u8());
            c.args.push_back(std::move(d));
        }
        if (r.ok()) file.commands.push_back(std::move(c));
    }
    for (std::string& t : file.crt_error_texts) t = r.text_z();
    auto map = r.bytes(input_code_map_size);
    if (!r.at_end()) return false;
    // The map is copied only after at_end passes, so a bad file leaves the old map in place.
    std::copy(map.begin(), map.end(), file.input_code_map.begin());
    return true;
}

// --- nvt.vbn -------------------------------------------------------------------------------

std::vector<std::uint8_t> write_variable_count_file(const VariableCountFile& file) {
    ByteWriter w;
    header(w, file_tags::variable_count);
    w.u32(file.variable_count);
    w.u32(file.second_count);
    return w.take();
}

bool read_variable_count_file(std::span<const std::uint8_t> data, VariableCountFile& file) {
    ByteReader r(data);
    // This file's tag and version are kept in `file.header` instead of being skipped.
    file.header.tag = r.u32();
    file.header.version = r.u32();
    file.variable_count = r.u32();
    file.second_count = r.u32();
    return r.at_end();
}

// --- nvt_list.vbn --------------------------------------------------------------------------

std::vector<std::uint8_t> write_script_list_file(const std::vector<ScriptListEntry>& scripts) {
    ByteWriter w;
    header(w, file_tags::script_list);
    w.u32(static_cast<std::uint32_t>(scripts.size()));
    for (const ScriptListEntry& s : scripts) {
        w.u32(s.number);
        w.u32(static_cast<std::uint32_t>(s.name.size()));
        w.raw(s.name);
        // Each entry is its number, a u32 name length, the name bytes, then 16 zero bytes that the
        // reader skips.
        w.zeros(16);
    }
    return w.take();
}

bool read_script_list_file(std::span<const std::uint8_t> data, std::vector<ScriptListEntry>& scripts) {
    ByteReader r(data);
    r.skip(8);
    const std::uint32_t count = r.u32();
    scripts.clear();
    for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
        ScriptListEntry e;
        e.number = r.u32();
        const std::uint32_t length = r.u32();
        e.name = r.text(length);
        r.skip(16);
        if (r.ok()) scripts.push_back(std::move(e));
    }
    return r.at_end();
}

// --- nvv.vbn -------------------------------------------------------------------------------

std::vector<std::uint8_t> write_declaration_file(const std::vector<Declaration>& decls) {
    ByteWriter w;
    header(w, file_tags::variables);
    // The declaration count is only 16 bits here, unlike the u32 counts in the other files.
    w.u16(static_cast<std::uint32_t>(decls.size()));
    for (const Declaration& d : decls) {
        w.u8(d.scope);
        w.u16(d.script);
        w.u16(d.number);
        w.u8(static_cast<std::uint32_t>(d.type));
        w.u8(static_cast<std::uint32_t>(d.dims.size()));
        for (std::uint32_t size : d.dims) w.u32(size);
        // What follows the dimension sizes depends on the type: a u64 for integer, an f64 for
        // real, or a u16-length-prefixed expression for string.
        switch (d.type) {
        case VarType::integer: w.u64(static_cast<std::uint64_t>(d.int_value)); break;
        case VarType::real: w.f64(d.real_value); break;
        case VarType::string:
            w.u16(static_cast<std::uint32_t>(d.string_expression.size()));
            w.raw(d.string_expression);
            break;
        }
    }
    return w.take();
}

bool read_declaration_file(std::span<const std::uint8_t> data, std::vector<Declaration>& decls) {
    ByteReader r(data);
    r.skip(8);
    const std::uint32_t count = r.u16();
    decls.clear();
    for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
        Declaration d;
        d.scope = static_cast<std::uint8_t>(r.u8());
        d.script = static_cast<std::uint16_t>(r.u16());
        d.number = static_cast<std::uint16_t>(r.u16());
        const std::uint32_t type = r.u8();
        const std::uint32_t dims = r.u8();
        // A bad type or too many dimensions ends the read at once with false. Declarations read
        // before it stay in `decls`.
        if (type < 1 || type > 3 || dims > max_dimensions) return false;
        d.type = static_cast<VarType>(type);
        for (std::uint32_t k = 0; k < dims; ++k) d.dims.push_back(r.u32());
        switch (d.type) {
        case VarType::integer: d.int_value = static_cast<std::int64_t>(r.u64()); break;
        case VarType::real: d.real_value = r.f64(); break;
        case VarType::string: {
            auto b = r.bytes(r.u16());
            d.string_expression.assign(b.begin(), b.end());
            break;
        }
        }
        if (r.ok()) decls.push_back(std::move(d));
    }
    return r.at_end();
}

// --- nvl.vbn -------------------------------------------------------------------------------

std::uint32_t label_hash(std::string_view name) {
    // The hash is zlib's CRC-32 of the name bytes, starting from 0.
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size())));
}

LabelFile make_label_file(std::vector<LabelRecord> labels) {
    LabelFile file;
    for (LabelRecord& l : labels) l.hash = label_hash(l.name);
    // Labels are sorted by hash. The stable sort keeps equal hashes in input order, so find_label
    // returns the first of any duplicate names.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const LabelRecord& a, const LabelRecord& b) { return a.hash < b.hash; });
    const auto count = static_cast<std::uint32_t>(labels.size());
    // Buckets are indexed by the top 8 bits of the hash. Walking backwards leaves each bucket
    // holding the lowest index with that top byte. A bucket with no labels holds `count`. Example:
    // sorted hashes 0x01.., 0x01.., 0x05.. give buckets[1]=0, buckets[5]=2, and 3 for every other
    // bucket.
    file.buckets.fill(count);
    for (std::uint32_t i = count; i-- > 0;) file.buckets[labels[i].hash >> 24] = i;
    file.labels = std::move(labels);
    return file;
}

std::vector<std::uint8_t> write_label_file(const LabelFile& file) {
    ByteWriter w;
    header(w, file_tags::labels);
    w.u32(static_cast<std::uint32_t>(file.labels.size()));
    // The bucket table is written after the label count. The reader refills every bucket, so it
    // must hold the same number of entries on both sides.
    for (std::uint32_t b : file.buckets) w.u32(b);
    for (const LabelRecord& l : file.labels) {
        // The name length is a single byte.
        w.u8(static_cast<std::uint32_t>(l.name.size()));
        w.raw(l.name);
        w.u32(l.hash);
        w.u32(l.command);
        w.u16(l.script);
        w.u8(l.block_depth);
        w.u8(l.loop_depth);
    }
    return w.take();
}

bool read_label_file(std::span<const std::uint8_t> data, LabelFile& file) {
    ByteReader r(data);
    r.skip(8);
    const std::uint32_t count = r.u32();
    for (std::uint32_t& b : file.buckets) b = r.u32();
    file.labels.clear();
    for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
        LabelRecord l;
        l.name = r.text(r.u8());
        l.hash = r.u32();
        l.command = r.u32();
        l.script = static_cast<std::uint16_t>(r.u16());
        l.block_depth = static_cast<std::uint8_t>(r.u8());
        l.loop_depth = static_cast<std::uint8_t>(r.u8());
        if (r.ok()) file.labels.push_back(std::move(l));
    }
    return r.at_end();
}

int find_label(const LabelFile& file, std::string_view name) {
    const std::uint32_t hash = label_hash(name);
    const std::uint32_t top = hash >> 24;
    // Top byte 0 starts from 0 instead of buckets[0]. With no labels in that bucket the scan then
    // runs over the whole list, but it still matches only on equal hash and name.
    const std::size_t start = top == 0 ? 0 : file.buckets[top];
    // The scan runs past the end of the bucket to the end of the list. Correctness rests on
    // comparing the full hash and the name, not on bucket bounds. An empty bucket starts at
    // `count`, so nothing is scanned and -1 is returned.
    for (std::size_t i = start; i < file.labels.size(); ++i) {
        const LabelRecord& l = file.labels[i];
        if (l.hash == hash && l.name == name) return static_cast<int>(i);
    }
    return -1;
}

// --- nvtNNNNN.vbn --------------------------------------------------------------------------

std::vector<std::uint8_t> descriptor_region(const std::vector<ArgDescriptor>& descriptors) {
    // Each descriptor is written as id, unused, type_code and op bytes, then length and offset as
    // u32.
    ByteWriter args;
    for (const ArgDescriptor& d : descriptors) {
        args.u8(d.id);
        args.u8(d.unused);
        args.u8(d.type_code);
        args.u8(d.op);
        args.u32(d.length);
        args.u32(d.offset);
    }
    return args.take();
}

std::vector<std::uint8_t> write_script_body_file(const ScriptBody& body) {
    ByteWriter commands, lines;
    for (const CommandRecord& c : body.commands) {
        commands.u8(c.opcode);
        commands.u8(c.arg_count);
        // Each command takes four bytes: opcode, argument count and a zero u16. The reader checks
        // that this region is exactly four bytes per command.
        commands.u16(0);
    }
    std::vector<std::uint8_t> args = descriptor_region(body.descriptors);
    // The lines region must hold one u32 per command, or read_script_body_file rejects the file.
    for (std::uint32_t line : body.lines) lines.u32(line);
    // A copy, so masking leaves `body` unchanged.
    std::vector<std::uint8_t> expressions = body.expressions;

    const ScriptKey key = script_key();
    // The four regions are passed through mask_region with script_key separately, before they are
    // joined. The reader applies the same call to each region after splitting them.
    mask_region(commands.bytes(), key);
    mask_region(args, key);
    mask_region(expressions, key);
    mask_region(lines.bytes(), key);

    ByteWriter w;
    header(w, file_tags::script_body);
    // The header is 32 bytes: tag, version, command count, the four region sizes in file order
    // (commands, descriptors, expressions, lines), then a zero u32.
    w.u32(static_cast<std::uint32_t>(body.commands.size()));
    w.u32(static_cast<std::uint32_t>(commands.size()));
    w.u32(static_cast<std::uint32_t>(args.size()));
    w.u32(static_cast<std::uint32_t>(expressions.size()));
    w.u32(static_cast<std::uint32_t>(lines.size()));
    w.u32(0);
    w.raw(commands.bytes());
    w.raw(args);
    w.raw(expressions);
    w.raw(lines.bytes());
    return w.take();
}

bool read_script_body_file(std::span<const std::uint8_t> data, ScriptBody& body) {
    ByteReader r(data);
    r.skip(8);
    const std::uint32_t count = r.u32();
    const std::uint32_t sizes[4] = {r.u32(), r.u32(), r.u32(), r.u32()};
    r.skip(4);
    // Checks the header fields before using any size.
    if (!r.ok()) return false;
    // The command and line regions hold four bytes for every command.
    const std::uint64_t per_command_bytes = static_cast<std::uint64_t>(count) * 4;
    // The product is 64-bit, so a huge count cannot wrap to a matching size.
    if (sizes[0] != per_command_bytes || sizes[3] != per_command_bytes) return false;
    std::vector<std::uint8_t> regions[4];
    for (int i = 0; i < 4; ++i) {
        // A size larger than what is left fails here, before any region is copied.
        auto b = r.bytes(sizes[i]);
        if (!r.ok()) return false;
        regions[i].assign(b.begin(), b.end());
        mask_region(regions[i], script_key());
    }
    // Every region is read and masked before anything is decoded, and the file must end right
    // after the lines region.
    if (!r.at_end()) return false;
    // `body` is cleared only once the regions are known to fit. A later failure leaves it partly
    // filled.
    body = ScriptBody{};
    ByteReader c(regions[0]), a(regions[1]), l(regions[3]);
    std::uint64_t total_args = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        CommandRecord rec;
        rec.opcode = static_cast<std::uint8_t>(c.u8());
        rec.arg_count = static_cast<std::uint8_t>(c.u8());
        c.skip(2);
        total_args += rec.arg_count;
        body.commands.push_back(rec);
        body.lines.push_back(l.u32());
    }
    // The descriptor region must hold exactly one descriptor per argument, across all commands.
    // Example: two commands with 3 and 1 arguments need 4 × descriptor_size bytes.
    if (total_args * descriptor_size != sizes[1]) return false;
    for (std::uint64_t i = 0; i < total_args; ++i) {
        ArgDescriptor d;
        d.id = static_cast<std::uint8_t>(a.u8());
        d.unused = static_cast<std::uint8_t>(a.u8());
        d.type_code = static_cast<std::uint8_t>(a.u8());
        d.op = static_cast<std::uint8_t>(a.u8());
        d.length = a.u32();
        d.offset = a.u32();
        body.descriptors.push_back(d);
    }
    // The expression bytes are kept as they are after masking, without being decoded.
    body.expressions = std::move(regions[2]);
    return c.ok() && a.ok() && l.ok();
}

}  // namespace nv
