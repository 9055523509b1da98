// Inflating a deflated pack entry. The output buffer grows with what the stream really gives and
// never beyond the size the directory declares, so a damaged or hostile size costs no more
// memory than the data behind it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace nv::pack {

enum class InflateResult {
    ended,          // the stream ended; `out` holds what it gave (the caller compares the size)
    damaged,        // the stream is corrupt or ends before its end marker
    too_large,      // the stream gives more than the declared size
    out_of_memory,  // the buffer could not grow
    failed,         // zlib failed for another reason
};

// Inflates the zlib stream `stored` (the format zlib's compress writes) into `out`.
InflateResult inflate_entry(std::span<const std::uint8_t> stored, std::uint32_t declared_size,
                            std::vector<std::uint8_t>& out);

// The same with zlib's streaming inflate: the fallback, and the reference the tests hold the
// first to.
InflateResult inflate_entry_with_zlib(std::span<const std::uint8_t> stored, std::uint32_t declared_size,
                                      std::vector<std::uint8_t>& out);

// Whether `stored_size` bytes of zlib stream can inflate to `size` bytes at all: deflate
// expands at most 1032 times, plus the stream's header and trailer. A larger size is damage,
// refused before anything is allocated.
bool inflated_size_possible(std::uint64_t stored_size, std::uint64_t size);

}  // namespace nv::pack
