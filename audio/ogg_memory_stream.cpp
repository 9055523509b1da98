/*
 * Gives libvorbisfile read, seek, close and tell callbacks over a byte array in memory, and wraps
 * an OggVorbis_File opened with them. The read position sits behind the source's pointer, outside
 * the stream. Every callback moves or reports that shared value, so a stream reopened on the same
 * source starts wherever the owner set it.
 */
#include "audio/ogg_memory_stream.h"

#include <cstdio>
#include <cstring>

namespace nv {

namespace {

std::size_t read_memory(void* destination, std::size_t size, std::size_t count, void* handle) {
    auto* source = static_cast<OggMemorySource*>(handle);
    const std::int64_t position = *source->read_position;
    // A zero item size or a position outside the data reads nothing; the size check also guards
    // the division below.
    if (size == 0 || position < 0 || static_cast<std::uint64_t>(position) >= source->size) return 0;
    const std::size_t left = source->size - static_cast<std::size_t>(position);
    // Comparing count with left / size keeps size * count from overflowing; otherwise the rest is
    // taken, e.g. count 4096 with 1000 left gives 1000.
    std::size_t bytes = count <= left / size ? size * count : left;
    std::memcpy(destination, source->data + position, bytes);
    *source->read_position += static_cast<std::int64_t>(bytes);
    // libvorbisfile reads with a size of 1, so the count of items is the count of bytes.
    return bytes / size;
}

int seek_memory(void* handle, ogg_int64_t offset, int whence) {
    auto* source = static_cast<OggMemorySource*>(handle);
    std::int64_t base = 0;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = *source->read_position; break;
    case SEEK_END: base = static_cast<std::int64_t>(source->size); break;
    default: return -1;
    }
    const std::int64_t target = base + offset;
    // The target may equal the size, where the next read returns 0, but not pass it.
    if (target < 0 || target > static_cast<std::int64_t>(source->size)) return -1;
    *source->read_position = target;
    return 0;
}

// Closing frees nothing; the data stays with the source's owner.
int close_memory(void*) { return 1; }

long tell_memory(void* handle) {
    return static_cast<long>(*static_cast<OggMemorySource*>(handle)->read_position);
}

}  // namespace

ov_callbacks ogg_memory_callbacks() {
    ov_callbacks callbacks;
    callbacks.read_func = read_memory;
    callbacks.seek_func = seek_memory;
    callbacks.close_func = close_memory;
    callbacks.tell_func = tell_memory;
    return callbacks;
}

int OggMemoryStream::open() {
    close();
    *source_.read_position = 0;
    // On failure libvorbisfile has already cleared the stream.
    const int result = ov_open_callbacks(&source_, &file_, nullptr, 0, ogg_memory_callbacks());
    open_ = result == 0;
    return result;
}

void OggMemoryStream::close() {
    if (open_) ov_clear(&file_);
    open_ = false;
}

}  // namespace nv
