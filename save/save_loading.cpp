/*
 * Loads one block of a save file into a script variable or an image layer. read_block opens the
 * file and passes a reader to read_block_from, which checks the file header, looks the block up in
 * the table, checks that the block lies inside the file and inflates its record into a
 * LoadedBlock. load_variable and load_layer then consume that LoadedBlock; each first rejects the
 * wrong record kind. Every failure is reported, through the engine's error reports or a message
 * box, before -1 is returned.
 */
#include "save/save_loading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <new>

#include "engine/engine.h"
#include "engine/error_report.h"
#include "engine/error_texts.h"
#include "graphics/layer_tree.h"
#include "save/save_file_io.h"
#include "save/save_location.h"
#include "script/command_table.h"
#include "script/vm_state.h"

namespace nv::save {

namespace {

// The shared message for a record that lies outside the file or contradicts its own sizes; it
// returns -1 so callers can return it directly.
int load_error() {
    message_box("", "Load Error.");
    return -1;
}

int out_of_memory() {
    message_box("", sjis(u8"[Load]メモリ不足エラーです。"));
    return -1;
}

// The dim command that declares variables of a type, named by 102120.
int dim_opcode(VariableType type) {
    // Integer and any other type fall to the default and name dim_int.
    switch (type) {
    case VariableType::real: return opcode::dim_float;
    case VariableType::string: return opcode::dim_string;
    default: return opcode::dim_int;
    }
}

}  // namespace

int read_block(Engine& e, std::string_view leaf, std::string_view data_name, int block, const LoadNames& names,
               LoadedBlock& out) {
    const std::string path = file_paths(e, leaf).existing;
    // A missing path becomes -1, so a file that does not exist gets the same 102100 report as one
    // that cannot be opened.
    FileDescriptor fd(path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st{};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        report_error_at(102100, true, names.command, names.file_parameter, data_name);
        return -1;
    }
    // The reader captures the descriptor by reference, so it is valid only while read_block_from
    // runs.
    const ReadAt read = [&](std::uint64_t offset, std::size_t size, std::uint8_t* bytes) {
        return read_exactly(fd.get(), offset, size, bytes) == 0;
    };
    return read_block_from(read, static_cast<std::uint64_t>(st.st_size), block, names, out);
}

int read_block_from(const ReadAt& read, std::uint64_t size, int block, const LoadNames& names, LoadedBlock& out) {
    // At most 4112 bytes are read; a shorter file gives a shorter buffer, which read_file_header
    // rejects as not a save file.
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, first_block_offset)));
    FileHeader header;
    const HeaderResult checked =
        read(0, head.size(), head.data()) ? read_file_header(head, header) : HeaderResult::not_save_file;
    if (checked == HeaderResult::not_save_file) {
        report_error_at_plain(108030, true);
        return -1;
    }
    if (checked == HeaderResult::other_version) {
        report_error_at_plain(108040, true);
        return -1;
    }
    // A block number outside 1..1024 gives offset 0, the same as an empty table entry, so it gets
    // the "absent" report; block 1 reads table[0].
    const std::uint32_t offset = block >= 1 && block <= block_limit ? header.table[static_cast<std::size_t>(block - 1)] : 0;
    if (offset == 0) {
        report_error_at(102110, true, names.command, names.block_parameter);
        return -1;
    }
    std::uint8_t block_head[block_header_size];
    // The check subtracts instead of adding so nothing overflows, and tests size < 16 first so
    // size - 16 cannot wrap. For example, size 4200 and offset 4190 fail because 4190 > 4184.
    if (size < block_header_size || offset > size - block_header_size || !read(offset, block_header_size, block_head)) {
        return load_error();
    }
    // The 4 bytes skipped are the block number, which is not compared with the requested block.
    out.header = read_record_header(std::span<const std::uint8_t, record_header_size>(block_head + 4, record_header_size));
    // The stated compressed size must fit in the rest of the file. This is checked before
    // allocating, so a huge stated size never reaches resize.
    if (out.header.compressed_size > size - offset - block_header_size) return load_error();
    std::vector<std::uint8_t> compressed;
    try {
        compressed.resize(out.header.compressed_size);
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    }
    if (!read(offset + block_header_size, compressed.size(), compressed.data())) return load_error();
    switch (inflate_payload(out.header, compressed, out.payload)) {
    case PayloadResult::ok: return 0;
    case PayloadResult::out_of_memory: return out_of_memory();
    case PayloadResult::damaged: return load_error();
    }
    return load_error();
}

int load_variable(Engine& e, const LoadedBlock& block, std::int32_t variable, std::int64_t element, bool whole,
                  std::string_view command) {
    // Only kind 1 is rejected here; any other stored kind goes on as a variable record.
    if (block.header.kind == static_cast<std::uint8_t>(RecordKind::layer_image)) {
        report_error_at_plain(108050, true);
        return -1;
    }
    // An unknown variable returns -1 without a report from this function.
    Variable* v = script_state(e).variables.find(variable);
    if (v == nullptr) return -1;
    VariablePayload p;
    const VariableResult read = read_variable_payload(block.payload, p);
    if (read == VariableResult::bad_type || p.type < 1 || p.type > 3) {
        report_error_at_plain(900000, true);
        return -1;
    }
    // A type mismatch is reported before the dimension-count and data-size results, which are
    // handled only once the types agree.
    if (p.type != static_cast<std::uint32_t>(v->type)) {
        report_error_at(102120, true, command, script_state(e).program.command_name(dim_opcode(v->type)));
        return -1;
    }
    switch (read) {
    case VariableResult::bad_dimension_count: report_error_at_plain(900000, true); return -1;
    case VariableResult::data_too_large: report_error_at_plain(108070, true); return -1;
    case VariableResult::damaged: return load_error();
    default: break;
    }
    std::int64_t count = 1;
    std::int64_t first = element;
    // A whole load needs the same dimension count and every size equal; sizes 3 and 4 give count
    // 12, stored from element 0. Otherwise the record must be a single element, stored at
    // `element`.
    if (whole) {
        if (p.dimension_count != v->dimension_count) {
            report_error_at_plain(108080, true);
            return -1;
        }
        for (std::uint32_t d = 0; d < p.dimension_count; ++d) {
            if (p.dimensions[d] != v->dimensions[d]) {
                report_error_at_plain(108090, true);
                return -1;
            }
        }
        count = payload_element_count(p);
        if (count < 0) return load_error();
        first = 0;
    } else if (p.dimension_count != 0) {
        report_error_at_plain(108080, true);
        return -1;
    }

    if (v->type == VariableType::string) {
        std::vector<std::string_view> texts;
        // All texts are parsed before any is set, so damaged data leaves the variable unchanged.
        if (!read_texts(p, count, texts)) return load_error();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            set_string_element(*v, first + static_cast<std::int64_t>(i), texts[i]);
        }
        return 0;
    }
    std::vector<std::uint64_t> bits;
    // All numbers are parsed before any is stored, for the same reason.
    if (!read_numbers(p, count, bits)) return load_error();
    // Copied into the storage as they are: the types are the same. A system variable has no
    // storage, and an element outside the variable is left alone, as the setters do.
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const std::int64_t at = first + static_cast<std::int64_t>(i);
        // For example, element 5 of a 5-element variable is skipped.
        if (at < 0 || at >= v->element_count) continue;
        if (v->type == VariableType::integer && static_cast<std::size_t>(at) < v->integers.size()) {
            v->integers[static_cast<std::size_t>(at)] = static_cast<std::int64_t>(bits[i]);
        } else if (v->type == VariableType::real && static_cast<std::size_t>(at) < v->reals.size()) {
            v->reals[static_cast<std::size_t>(at)] = std::bit_cast<double>(bits[i]);
        }
    }
    return 0;
}

int load_layer(Engine& e, const LoadedBlock& block, std::string_view path) {
    if (block.header.kind == static_cast<std::uint8_t>(RecordKind::variable)) {
        report_error_at_plain(108100, true);
        return -1;
    }
    LayerImagePayload picture;
    switch (read_layer_image_payload(block.payload, picture)) {
    case LayerImageResult::bad_record_size: report_error_at_plain(108110, true); return -1;
    case LayerImageResult::damaged: return load_error();
    case LayerImageResult::ok: break;
    }
    // An existing image layer is marked changed and then deleted. When no layer is found,
    // quit_request set by the lookup means a folder on the path was missing.
    if (TreeNode* old = find_layer(e, path, LayerKind::image)) {
        mark_changed(*old);
        delete_layer(e, *old);
    } else if (e.quit_request) {
        return -1;  // a folder on the way is missing
    }
    TreeNode* node = create_image_layer(e, path, 1);
    if (node == nullptr) return -1;
    LayerRecord& record = make_layer_record(*node);
    auto buffer = std::make_unique<CgBuffer>();
    // When the allocation fails, the new node is unlinked so that no empty layer is left behind.
    if (allocate_cg_buffer(*buffer, picture.fields.width, picture.fields.height) != 0) {
        unlink_node(*node);
        return -1;
    }
    // The buffer was sized from the same width and height that the payload reader checked against
    // the pixel span.
    std::memcpy(buffer->pixels.data(), picture.pixels.data(), picture.pixels.size());
    // The record takes its size from the buffer, then takes ownership of the buffer.
    record.width = buffer->width;
    record.height = buffer->height;
    record.pixels = std::move(buffer);
    mark_changed(*node);
    return 0;
}

}  // namespace nv::save
