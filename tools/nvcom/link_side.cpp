/*
 * Runs the compiler's side of a shared-memory handoff with the engine, using two blocks named from
 * the suffix. Block 1 gives the project folder; after a successful compile, the result, file count
 * and needed block 2 size go into it and ready is stored with a wake. It then waits until the
 * engine sets transfer to 1, maps block 2 and writes each file as a 32-bit name length with the
 * NUL-terminated name, then a 32-bit data length and the data. A compile failure only prints its
 * message and returns 1.
 */
#include "tools/nvcom/link_side.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "devtools/compiler_link_blocks.h"
#include "tools/nvcom/project.h"

namespace nv::nvcom {

namespace {

std::uint8_t* map_block(const std::string& name, std::size_t size) {
    // The object is opened without O_CREAT, so it must already exist; the descriptor can be closed
    // at once because the mapping outlives it.
    const int fd = ::shm_open(name.c_str(), O_RDWR, 0);
    if (fd < 0) return nullptr;
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
}

}  // namespace

int run_link(const std::string& suffix) {
    std::uint8_t* block1 = map_block(link::block_name(link::block1_base, suffix), link::block1_size);
    if (block1 == nullptr) {
        std::fprintf(stderr, "nvcom: the engine's shared memory is not there\n");
        return 1;
    }
    const char* folder_field = reinterpret_cast<const char*>(block1 + link::folder);
    // strnlen bounds the read by the field's capacity, so a field without a terminating NUL still
    // gives a bounded folder name.
    const std::string folder(folder_field, strnlen(folder_field, link::folder_capacity - 1));

    std::vector<NamedFile> files;
    try {
        files = compile(load_project(folder));
    } catch (const CompileFailure& f) {
        // The engine ends without a message of its own: this text is what the developer sees.
        std::fputs(f.error.format().c_str(), stderr);
        ::munmap(block1, link::block1_size);
        return 1;
    }

    std::size_t size = 0;
    // Each file costs its two 32-bit lengths, its name with the NUL and its data: "a.vbn" with 10
    // bytes takes 4 + 5 + 1 + 4 + 10 = 24.
    for (const NamedFile& f : files) size += 4 + f.name.size() + 1 + 4 + f.data.size();
    if (size > 0xFFFFFFFFu) {
        std::fprintf(stderr, "nvcom: the compiled files are too large to hand over\n");
        return 1;
    }
    link::store_u32(block1, link::result, 1);
    link::store_u32(block1, link::file_count, static_cast<std::uint32_t>(files.size()));
    link::store_u32(block1, link::block2_size, static_cast<std::uint32_t>(size));
    link::store_and_wake(block1, link::ready, 1);

    // Wait for block 2; give up when the engine is gone (we were re-parented).
    const pid_t engine = ::getppid();
    // A parent id that no longer matches means the engine has exited; the loop rechecks transfer
    // after every wait.
    while (link::load_u32(block1, link::transfer) != 1) {
        if (::getppid() != engine) return 1;
        link::wait_while(block1, link::transfer, 0);
    }
    // With no files the size is 0, and mmap refuses a zero length, so 16 bytes are mapped instead.
    std::uint8_t* block2 = map_block(link::block_name(link::block2_base, suffix), size == 0 ? 16 : size);
    if (block2 == nullptr) {
        std::fprintf(stderr, "nvcom: cannot open the transfer block\n");
        return 1;
    }
    std::uint8_t* p = block2;
    const auto put32 = [&p](std::uint32_t v) {
        std::memcpy(p, &v, 4);
        p += 4;
    };
    for (const NamedFile& f : files) {
        put32(static_cast<std::uint32_t>(f.name.size() + 1));
        std::memcpy(p, f.name.c_str(), f.name.size() + 1);
        p += f.name.size() + 1;
        put32(static_cast<std::uint32_t>(f.data.size()));
        // Empty data is skipped so memcpy never gets the pointer of an empty vector.
        if (!f.data.empty()) std::memcpy(p, f.data.data(), f.data.size());
        p += f.data.size();
    }
    ::munmap(block2, size == 0 ? 16 : size);
    ::munmap(block1, link::block1_size);
    return 0;
}

}  // namespace nv::nvcom
