// The two shared memory blocks through which the engine receives the compiled files from the
// compiler in development mode. Used by the engine (devtools/compiler_link.cpp) and by nvcom.
//
// Block 1 (512 bytes, made by the engine) carries the handshake; block 2 (made by the engine
// once the compiler said how large it must be) carries the files back to back, each as u32
// name length L, L bytes of name (NUL-terminated), u32 data size S, S bytes of data.
//
// On Linux the blocks are POSIX shared memory objects. Their names carry a suffix chosen by the
// engine and passed to the compiler ("nvcom nv --link SUFFIX"), so that two engines linking at
// the same moment never see each other's blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nv::link {

constexpr const char* block1_base = "/NERIVOCompilerFileMapObject";
constexpr const char* block2_base = "/NERIVOCompilerFileMapObject2";
constexpr std::size_t block1_size = 512;

// Byte offsets of the u32 fields of block 1.
constexpr std::size_t ready = 0;          // compiler: 1 when compiled and the fields below are set
constexpr std::size_t transfer = 4;       // engine: 1 once block 2 exists
constexpr std::size_t result = 12;        // compiler: 1 success
constexpr std::size_t file_count = 16;    // compiler
constexpr std::size_t block2_size = 20;   // compiler: 0 means 16
constexpr std::size_t version = 128;      // engine: 466
constexpr std::size_t folder = 132;       // project folder, NUL-terminated
constexpr std::size_t folder_capacity = 260;

constexpr int poll_interval_ms = 10;

inline std::string block_name(const char* base, const std::string& suffix) {
    return std::string(base) + suffix;
}

// The fields are written by one process and polled by the other.
inline std::uint32_t load_u32(const std::uint8_t* block, std::size_t offset) {
    return __atomic_load_n(reinterpret_cast<const std::uint32_t*>(block + offset), __ATOMIC_ACQUIRE);
}

inline void store_u32(std::uint8_t* block, std::size_t offset, std::uint32_t v) {
    __atomic_store_n(reinterpret_cast<std::uint32_t*>(block + offset), v, __ATOMIC_RELEASE);
}

}  // namespace nv::link
