#include "storage/pack_inflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <new>

namespace nv::pack {

namespace {

constexpr std::uint64_t max_inflate_ratio = 1032;
constexpr std::uint64_t stream_overhead = 64;  // zlib header and trailer, with room to spare

// The first buffer: enough for the usual ratios of game data at once, so an honest entry is
// seldom copied while it grows.
constexpr std::size_t first_buffer(std::size_t stored_size, std::uint32_t declared_size) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(declared_size, std::uint64_t{stored_size} * 4 + 65536));
}

class Inflater {
public:
    Inflater() { ok_ = inflateInit(&z_) == Z_OK; }
    ~Inflater() {
        if (ok_) inflateEnd(&z_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ok() const { return ok_; }
    z_stream& stream() { return z_; }

private:
    z_stream z_{};
    bool ok_ = false;
};

InflateResult from_zlib(int status) {
    return status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_BUF_ERROR ? InflateResult::damaged
                                                                                    : InflateResult::failed;
}

// A whole-buffer decompressor, made once per thread (libdeflate keeps its tables in it).
struct Decompressor {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Decompressor() {
        if (d != nullptr) libdeflate_free_decompressor(d);
    }
};

// Grows `out` to `size` bytes; false (with `out` released) when the memory is not there.
bool grow(std::vector<std::uint8_t>& out, std::size_t size) {
    try {
        out.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        out.clear();
        out.shrink_to_fit();
        return false;
    }
}

}  // namespace

InflateResult inflate_entry_with_zlib(std::span<const std::uint8_t> stored, std::uint32_t declared_size,
                                      std::vector<std::uint8_t>& out);

bool inflated_size_possible(std::uint64_t stored_size, std::uint64_t size) {
    return size <= stored_size * max_inflate_ratio + stream_overhead;
}

// The whole stream at once into a buffer of known size: libdeflate's case, about twice as fast
// as zlib's stream. The buffer starts as zlib's first buffer and grows only when the stream
// really gives more than it holds (the decompression then starts over in the larger one), so a
// hostile declared size still costs no more memory than the data gives. The bytes out are the
// format's own; what either library takes for damage (a bad header, block, check value or a
// stream cut short) is damage to both.
InflateResult inflate_entry(std::span<const std::uint8_t> stored, std::uint32_t declared_size,
                            std::vector<std::uint8_t>& out) {
    out.clear();
    thread_local Decompressor decompressor;
    if (decompressor.d == nullptr) return inflate_entry_with_zlib(stored, declared_size, out);
    std::size_t room = first_buffer(stored.size(), declared_size);
    for (;;) {
        // One byte past the declared size tells an exact end from a stream with more to give.
        const std::size_t capacity = room == declared_size ? room + 1 : room;
        if (!grow(out, capacity)) return InflateResult::out_of_memory;
        std::size_t consumed = 0, produced = 0;
        const libdeflate_result r = libdeflate_zlib_decompress_ex(decompressor.d, stored.data(), stored.size(),
                                                                  out.data(), capacity, &consumed, &produced);
        if (r == LIBDEFLATE_SUCCESS) {
            if (produced > declared_size) return InflateResult::too_large;
            out.resize(produced);
            return InflateResult::ended;
        }
        if (r == LIBDEFLATE_INSUFFICIENT_SPACE) {
            if (room == declared_size) return InflateResult::too_large;
            room = std::min<std::size_t>(declared_size, room * 2);
            continue;
        }
        out.clear();
        return r == LIBDEFLATE_BAD_DATA ? InflateResult::damaged : InflateResult::failed;
    }
}

// The same through zlib's stream, growing the buffer as the stream gives.
InflateResult inflate_entry_with_zlib(std::span<const std::uint8_t> stored, std::uint32_t declared_size,
                                      std::vector<std::uint8_t>& out) {
    out.clear();
    Inflater inflater;
    if (!inflater.ok()) return InflateResult::failed;
    z_stream& z = inflater.stream();
    // Stored sizes are 32-bit fields, so the whole input fits one call's count.
    z.next_in = const_cast<Bytef*>(stored.data());
    z.avail_in = static_cast<uInt>(stored.size());

    std::size_t produced = 0;
    for (;;) {
        if (produced == out.size()) {
            if (out.size() == declared_size) {
                // Full at the declared size: one more byte tells an exact end from a stream that
                // has more to give.
                std::uint8_t extra = 0;
                z.next_out = &extra;
                z.avail_out = 1;
                const int status = inflate(&z, Z_NO_FLUSH);
                if (z.avail_out == 0) return InflateResult::too_large;
                if (status == Z_STREAM_END) return InflateResult::ended;
                if (status == Z_OK) continue;  // consumed input without output: try again
                return from_zlib(status);
            }
            const std::size_t grown = out.empty() ? first_buffer(stored.size(), declared_size)
                                                  : std::min<std::size_t>(declared_size, out.size() * 2);
            try {
                out.resize(grown);
            } catch (const std::bad_alloc&) {
                out.clear();
                out.shrink_to_fit();
                return InflateResult::out_of_memory;
            }
        }
        z.next_out = out.data() + produced;
        z.avail_out = static_cast<uInt>(out.size() - produced);
        const int status = inflate(&z, Z_NO_FLUSH);
        produced = out.size() - z.avail_out;
        if (status == Z_STREAM_END) {
            out.resize(produced);
            return InflateResult::ended;
        }
        if (status == Z_OK) continue;
        // No progress with room left: the input ended before the stream did.
        if (status == Z_BUF_ERROR && z.avail_out == 0) continue;
        return from_zlib(status);
    }
}

}  // namespace nv::pack
