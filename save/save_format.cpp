/*
 * Lays out the save file's bytes, with integers little-endian on any host: records made of a
 * header (kind, a byte set to 1, compressed and payload sizes) followed by deflate data, the file
 * header with its table of block offsets, and the payloads of variables and layer images.
 * walk_blocks finds the blocks present after the header, each a block number followed by a record.
 * plan_file turns the old file's header and walk, plus the staged records, into the pieces of the
 * new file and the table pointing at them. Each reader checks a length before using it.
 */
#include "save/save_format.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "script/formats/byte_io.h"

namespace nv::save {

namespace {

std::uint32_t u32_at(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void put_u32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put_u64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t u64_at(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(u32_at(p)) | static_cast<std::uint64_t>(u32_at(p + 4)) << 32;
}

// Deflate never shrinks data by more than about 1032 to 1: a record claiming more than that
// cannot be real, and is refused before anything of its claimed size is allocated.
constexpr std::uint64_t inflate_ratio_limit = 1032;

}  // namespace

// Bytes 1 to 3, which make_record fills with 1, 0, 0, are not read.
RecordHeader read_record_header(std::span<const std::uint8_t, record_header_size> bytes) {
    RecordHeader h;
    h.kind = bytes[0];
    h.compressed_size = u32_at(bytes.data() + 4);
    h.payload_size = u32_at(bytes.data() + 8);
    return h;
}

bool make_record(RecordKind kind, std::span<const std::span<const std::uint8_t>> payload_pieces, Record& record) {
    std::uint64_t payload_size = 0;
    for (const auto& piece : payload_pieces) payload_size += piece.size();
    // The header stores the payload size in 32 bits, so larger payloads are refused before
    // compressing.
    if (payload_size > std::numeric_limits<std::uint32_t>::max()) return false;
    z_stream z{};
    if (deflateInit(&z, 1) != Z_OK) return false;
    bool ok = true;
    try {
        // deflateBound gives room for the whole stream, so the single output buffer never runs
        // short mid-stream.
        record.assign(record_header_size + deflateBound(&z, static_cast<uLong>(payload_size)), 0);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (ok) {
        z.next_out = record.data() + record_header_size;
        z.avail_out = static_cast<uInt>(record.size() - record_header_size);
        for (std::size_t i = 0; i < payload_pieces.size() && ok; ++i) {
            const auto piece = payload_pieces[i];
            z.next_in = const_cast<Bytef*>(piece.data());
            z.avail_in = static_cast<uInt>(piece.size());
            // Only the last piece finishes the stream; Z_BUF_ERROR on an earlier piece is
            // accepted, since it only means deflate could make no progress, as with an empty
            // piece.
            const int flush = i + 1 == payload_pieces.size() ? Z_FINISH : Z_NO_FLUSH;
            const int r = deflate(&z, flush);
            ok = flush == Z_FINISH ? r == Z_STREAM_END : r == Z_OK || r == Z_BUF_ERROR;
        }
        // With no pieces the loop never runs; finishing here writes an empty stream, so an empty
        // payload still gets a valid record.
        if (payload_pieces.empty()) ok = deflate(&z, Z_FINISH) == Z_STREAM_END;
    }
    deflateEnd(&z);
    if (!ok) {
        record.clear();
        return false;
    }
    const auto compressed = static_cast<std::uint32_t>(z.total_out);
    // The buffer is cut to what deflate wrote, and the header fills the space kept in front of it.
    record.resize(record_header_size + compressed);
    record[0] = static_cast<std::uint8_t>(kind);
    record[1] = 1;
    record[2] = 0;
    record[3] = 0;
    put_u32(record.data() + 4, compressed);
    put_u32(record.data() + 8, static_cast<std::uint32_t>(payload_size));
    return true;
}

PayloadResult inflate_payload(const RecordHeader& header, std::span<const std::uint8_t> compressed,
                              std::vector<std::uint8_t>& payload) {
    if (compressed.size() != header.compressed_size) return PayloadResult::damaged;
    // Before allocating, a payload larger than 1032 times its compressed size plus 64 is refused:
    // 100 compressed bytes allow at most 103,264.
    if (header.payload_size > inflate_ratio_limit * header.compressed_size + 64) return PayloadResult::damaged;
    try {
        // At least one byte is allocated so payload.data() is usable for an empty payload; the
        // size returns to the header's value afterwards, even when inflating fails.
        payload.assign(std::max<std::size_t>(header.payload_size, 1), 0);
    } catch (const std::bad_alloc&) {
        return PayloadResult::out_of_memory;
    }
    uLongf length = header.payload_size;
    const int r = uncompress(payload.data(), &length, compressed.data(), static_cast<uLong>(compressed.size()));
    payload.resize(header.payload_size);
    if (r == Z_MEM_ERROR) return PayloadResult::out_of_memory;
    if (r != Z_OK || length != header.payload_size) return PayloadResult::damaged;
    return PayloadResult::ok;
}

HeaderResult read_file_header(std::span<const std::uint8_t> bytes, FileHeader& header) {
    if (bytes.size() < 8 || std::memcmp(bytes.data(), file_magic, 4) != 0) return HeaderResult::not_save_file;
    // The version is checked before the length, so a short file of another version still reports
    // other_version rather than not_save_file.
    if (u32_at(bytes.data() + 4) != file_version) return HeaderResult::other_version;
    if (bytes.size() < first_block_offset) return HeaderResult::not_save_file;
    header.block_count = u32_at(bytes.data() + 8);
    header.table_entries = u32_at(bytes.data() + 12);
    // All block_limit entries are read, whatever table_entries says.
    for (int j = 0; j < block_limit; ++j) {
        header.table[static_cast<std::size_t>(j)] = u32_at(bytes.data() + table_offset + 4 * static_cast<std::size_t>(j));
    }
    return HeaderResult::ok;
}

std::vector<std::uint8_t> file_header_bytes(const FileHeader& header) {
    std::vector<std::uint8_t> bytes(first_block_offset, 0);
    std::memcpy(bytes.data(), file_magic, 4);
    put_u32(bytes.data() + 4, file_version);
    put_u32(bytes.data() + 8, header.block_count);
    // table_entries is always written as block_limit.
    put_u32(bytes.data() + 12, block_limit);
    for (int j = 0; j < block_limit; ++j) {
        put_u32(bytes.data() + table_offset + 4 * static_cast<std::size_t>(j), header.table[static_cast<std::size_t>(j)]);
    }
    return bytes;
}

BlockWalk walk_blocks(const ReadAt& read, std::uint64_t file_size) {
    BlockWalk walk;
    std::uint64_t at = first_block_offset;
    while (at < file_size) {
        std::uint8_t head[block_header_size];
        // A block header cut off by the end of the file, or a failed read, ends the walk and marks
        // the file not whole.
        if (file_size - at < block_header_size || !read(at, block_header_size, head)) {
            walk.whole = false;
            break;
        }
        BlockPlace b;
        b.offset = at;
        b.number = u32_at(head);
        b.header = read_record_header(std::span<const std::uint8_t, record_header_size>(head + 4, record_header_size));
        // So does a number outside 1..block_limit or compressed data running past the end; the
        // subtraction cannot wrap, since the block header was found to fit. Blocks met before the
        // stop stay in the list.
        if (b.number < 1 || b.number > block_limit || b.header.compressed_size > file_size - at - block_header_size) {
            walk.whole = false;
            break;
        }
        walk.blocks.push_back(b);
        at += b.size();
    }
    return walk;
}

// Staged numbers must be 1..block_limit; one already in the old table means its old copy must be
// replaced, so appending is not enough.
bool needs_rewrite(const FileHeader& old_header, std::span<const StagedBlock> staged) {
    return std::any_of(staged.begin(), staged.end(), [&](const StagedBlock& s) {
        return old_header.table[static_cast<std::size_t>(s.number - 1)] != 0;
    });
}

// Offsets grow from first_block_offset as pieces are placed, each staged block taking 4 bytes for
// its number plus its record. With no old file and records of 30 and 50 bytes, they go at
// first_block_offset and first_block_offset + 34, and the file is first_block_offset + 88 long.
FilePlan plan_file(const OldFile* old, std::span<const StagedBlock> staged) {
    FilePlan plan;
    plan.pieces.push_back({FilePiece::Kind::header});
    std::uint64_t at = first_block_offset;
    const auto place_staged = [&](std::size_t index) {
        plan.pieces.push_back({FilePiece::Kind::staged, 0, 0, index});
        plan.header.table[static_cast<std::size_t>(staged[index].number - 1)] = static_cast<std::uint32_t>(at);
        at += 4 + staged[index].record.size();
    };
    std::vector<bool> written(staged.size(), false);
    std::uint32_t appended = 0;
    const auto append_rest = [&] {
        for (std::size_t i = 0; i < staged.size(); ++i) {
            if (written[i]) continue;
            place_staged(i);
            ++appended;
        }
    };

    if (old == nullptr) {
        append_rest();
        plan.header.block_count = appended;
    } else if (!needs_rewrite(old->header, staged)) {
        // With nothing replaced, the old blocks are copied unchanged after the new header and the
        // staged ones are appended at the old end, so the old offsets stay valid.
        plan.header = old->header;
        if (old->size > first_block_offset) {
            plan.pieces.push_back({FilePiece::Kind::old_bytes, first_block_offset, old->size - first_block_offset});
        }
        at = std::max<std::uint64_t>(old->size, first_block_offset);
        append_rest();
        plan.header.block_count = old->header.block_count + appended;
    } else {
        plan.header = old->header;
        // Entries the walk re-points; any other would point into nothing in the new file.
        std::array<bool, block_limit> met{};
        // Old blocks are taken in file order and packed again from first_block_offset; a staged
        // block takes the place of the first old block with its number, and other old blocks are
        // copied with their table entries moved.
        for (const BlockPlace& b : old->walk.blocks) {
            const std::size_t entry = b.number - 1;
            met[entry] = true;
            const auto s = std::find_if(staged.begin(), staged.end(), [&](const StagedBlock& sb) {
                return sb.number == static_cast<int>(b.number);
            });
            const auto index = static_cast<std::size_t>(s - staged.begin());
            if (s != staged.end() && !written[index]) {
                written[index] = true;
                place_staged(index);
                continue;
            }
            plan.pieces.push_back({FilePiece::Kind::old_bytes, b.offset, b.size()});
            plan.header.table[entry] = static_cast<std::uint32_t>(at);
            at += b.size();
        }
        // Staged blocks count as met too, so only the entries of blocks the walk never reached,
        // such as those beyond damage, are cleared.
        for (std::size_t i = 0; i < staged.size(); ++i) met[static_cast<std::size_t>(staged[i].number - 1)] = true;
        append_rest();
        int cleared = 0;
        for (int j = 0; j < block_limit; ++j) {
            auto& entry = plan.header.table[static_cast<std::size_t>(j)];
            if (entry != 0 && !met[static_cast<std::size_t>(j)]) {
                entry = 0;
                ++cleared;
            }
        }
        // If the walk stopped after block 1 of three unstaged blocks, entries 2 and 3 are cleared
        // and the count becomes the entries left, here 1.
        if (cleared == 0) {
            plan.header.block_count = old->header.block_count + appended;
        } else {
            // A damaged file lost blocks: count what is left.
            plan.header.block_count = static_cast<std::uint32_t>(std::count_if(
                plan.header.table.begin(), plan.header.table.end(), [](std::uint32_t o) { return o != 0; }));
        }
    }
    plan.header.table_entries = block_limit;
    plan.size = at;
    return plan;
}

// Writes the type, the dimension count and each dimension as u32, and keeps room for a u32 data
// size that finish fills in; an offset is kept rather than a pointer because later writes resize
// out_. With two dimensions that is 20 bytes, with the data size at start + 16.
VariablePayloadWriter::VariablePayloadWriter(std::vector<std::uint8_t>& out, ValueType type,
                                             std::span<const std::int32_t> dimensions)
    : out_(out) {
    const std::size_t start = out_.size();
    out_.resize(start + 12 + 4 * dimensions.size());
    std::uint8_t* p = out_.data() + start;
    put_u32(p, static_cast<std::uint32_t>(type));
    put_u32(p + 4, static_cast<std::uint32_t>(dimensions.size()));
    for (std::size_t d = 0; d < dimensions.size(); ++d) put_u32(p + 8 + 4 * d, static_cast<std::uint32_t>(dimensions[d]));
    data_size_at_ = start + 8 + 4 * dimensions.size();
}

void VariablePayloadWriter::integer(std::int64_t v) {
    const std::size_t at = out_.size();
    out_.resize(at + 8);
    put_u64(out_.data() + at, static_cast<std::uint64_t>(v));
}

void VariablePayloadWriter::real(double v) { integer(std::bit_cast<std::int64_t>(v)); }

void VariablePayloadWriter::text(std::string_view v) {
    const std::size_t at = out_.size();
    out_.resize(at + 4 + v.size());
    put_u32(out_.data() + at, static_cast<std::uint32_t>(v.size()));
    std::memcpy(out_.data() + at + 4, v.data(), v.size());
}

void VariablePayloadWriter::integers(std::span<const std::int64_t> v) {
    const std::size_t at = out_.size();
    out_.resize(at + 8 * v.size());
    // On little-endian hosts the bytes in memory already match put_u64's output, so one copy does
    // the work.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out_.data() + at, v.data(), 8 * v.size());
    } else {
        for (std::size_t i = 0; i < v.size(); ++i) put_u64(out_.data() + at + 8 * i, static_cast<std::uint64_t>(v[i]));
    }
}

void VariablePayloadWriter::reals(std::span<const double> v) {
    static_assert(sizeof(double) == 8);
    integers(std::span<const std::int64_t>(reinterpret_cast<const std::int64_t*>(v.data()), v.size()));
}

// The size counts the bytes after the size field, so no elements give 0; it must come after every
// element.
void VariablePayloadWriter::finish() {
    put_u32(out_.data() + data_size_at_, static_cast<std::uint32_t>(out_.size() - data_size_at_ - 4));
}

VariableResult read_variable_payload(std::span<const std::uint8_t> payload, VariablePayload& out) {
    ByteReader r(payload);
    out.type = r.u32();
    if (!r.ok()) return VariableResult::damaged;
    if (out.type < 1 || out.type > 3) return VariableResult::bad_type;
    out.dimension_count = r.u32();
    if (!r.ok()) return VariableResult::damaged;
    // Limiting the count before the loop keeps every dimension inside out.dimensions.
    if (out.dimension_count > variable_dimension_limit) return VariableResult::bad_dimension_count;
    for (std::uint32_t d = 0; d < out.dimension_count; ++d) out.dimensions[d] = static_cast<std::int32_t>(r.u32());
    out.data_size = r.u32();
    if (!r.ok()) return VariableResult::damaged;
    if (out.data_size > variable_data_limit) return VariableResult::data_too_large;
    out.data = r.bytes(out.data_size);
    return r.ok() ? VariableResult::ok : VariableResult::damaged;
}

// No dimensions give 1, a single value. A dimension below 1 or a running product above 4,000,000
// gives -1, so 2000 × 2001 = 4,002,000 is refused; checking at each step keeps the product within
// int64.
std::int64_t payload_element_count(const VariablePayload& v) {
    std::int64_t count = 1;
    for (std::uint32_t d = 0; d < v.dimension_count; ++d) {
        if (v.dimensions[d] <= 0) return -1;
        count *= v.dimensions[d];
        if (count > 4000000) return -1;
    }
    return count;
}

bool read_numbers(const VariablePayload& v, std::int64_t count, std::vector<std::uint64_t>& bits) {
    // Exactly 8 bytes per element: 10 elements need a data size of 80.
    if (count < 0 || static_cast<std::uint64_t>(count) * 8 != v.data_size) return false;
    bits.resize(static_cast<std::size_t>(count));
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bits.data(), v.data.data(), v.data.size());
    } else {
        for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = u64_at(v.data.data() + 8 * i);
    }
    return true;
}

bool read_texts(const VariablePayload& v, std::int64_t count, std::vector<std::string_view>& texts) {
    // Each text needs at least its 4-byte length, which bounds the count before reserving.
    if (count < 0 || static_cast<std::uint64_t>(count) * 4 > v.data.size()) return false;
    texts.clear();
    texts.reserve(static_cast<std::size_t>(count));
    std::size_t at = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        if (v.data.size() - at < 4) return false;
        const std::uint32_t length = u32_at(v.data.data() + at);
        at += 4;
        if (length > v.data.size() - at) return false;
        texts.emplace_back(reinterpret_cast<const char*>(v.data.data() + at), length);
        at += length;
    }
    // The texts are views into the payload, and all the data must be used: count 2 with data 02 00
    // 00 00 'a' 'b' 00 00 00 00 gives "ab" and an empty text, using all 10 bytes.
    return at == v.data.size();
}

std::vector<std::uint8_t> layer_image_prefix(const LayerImageFields& f) {
    // The first 8 bytes are the record size and the pixel byte count, width × 4 × height (10 × 5
    // gives 200); the image record follows with its fields at fixed offsets and every other byte
    // zero. The pixels are not included.
    std::vector<std::uint8_t> bytes(8 + layer_record_image_size, 0);
    const std::uint64_t pixel_bytes = static_cast<std::uint64_t>(f.width) * 4 * static_cast<std::uint64_t>(f.height);
    put_u32(bytes.data(), layer_record_image_size);
    put_u32(bytes.data() + 4, static_cast<std::uint32_t>(pixel_bytes));
    std::uint8_t* image = bytes.data() + 8;
    put_u64(image + 88, static_cast<std::uint64_t>(f.x));
    put_u64(image + 96, static_cast<std::uint64_t>(f.y));
    put_u32(image + layer_width_offset, static_cast<std::uint32_t>(f.width));
    put_u32(image + layer_height_offset, static_cast<std::uint32_t>(f.height));
    const auto put_i16 = [&](std::size_t at, std::int16_t v) {
        image[at] = static_cast<std::uint8_t>(v);
        image[at + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
    };
    put_i16(112, f.opacity);
    put_i16(114, f.mask_progress);
    put_i16(116, f.mask_softness);
    image[118] = f.alpha_flag;
    image[119] = f.blend_mode;
    image[120] = f.visible;
    return bytes;
}

LayerImageResult read_layer_image_payload(std::span<const std::uint8_t> payload, LayerImagePayload& out) {
    if (payload.size() < 4) return LayerImageResult::damaged;
    // The record size is compared before the length, so a record of another size reports
    // bad_record_size rather than damaged.
    if (u32_at(payload.data()) != layer_record_image_size) return LayerImageResult::bad_record_size;
    if (payload.size() < 8 + layer_record_image_size) return LayerImageResult::damaged;
    const std::uint32_t pixel_bytes = u32_at(payload.data() + 4);
    const std::uint8_t* image = payload.data() + 8;
    LayerImageFields& f = out.fields;
    f.x = static_cast<std::int64_t>(u64_at(image + 88));
    f.y = static_cast<std::int64_t>(u64_at(image + 96));
    f.width = static_cast<std::int32_t>(u32_at(image + layer_width_offset));
    f.height = static_cast<std::int32_t>(u32_at(image + layer_height_offset));
    f.opacity = static_cast<std::int16_t>(image[112] | image[113] << 8);
    f.mask_progress = static_cast<std::int16_t>(image[114] | image[115] << 8);
    f.mask_softness = static_cast<std::int16_t>(image[116] | image[117] << 8);
    f.alpha_flag = image[118];
    f.blend_mode = image[119];
    f.visible = image[120];
    // Fields are read before any check; a width or height below 1 is damaged.
    if (f.width < 1 || f.height < 1) return LayerImageResult::damaged;
    const std::uint64_t expected = static_cast<std::uint64_t>(f.width) * 4 * static_cast<std::uint64_t>(f.height);
    const std::size_t left = payload.size() - 8 - layer_record_image_size;
    // The pixel count must equal width × 4 × height and fit in what follows the record; later
    // bytes are ignored, and pixels is a view into payload.
    if (expected != pixel_bytes || pixel_bytes > left) return LayerImageResult::damaged;
    out.pixels = payload.subspan(8 + layer_record_image_size, pixel_bytes);
    return LayerImageResult::ok;
}

}  // namespace nv::save
