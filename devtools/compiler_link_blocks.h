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

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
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

// How long a waiting side sleeps at most before it looks whether the other side is still there;
// a field written by the other side wakes it at once.
constexpr int liveness_check_ms = 50;

inline std::string block_name(const char* base, const std::string& suffix) {
    return std::string(base) + suffix;
}

// The fields are written by one process and read by the other.
inline std::uint32_t load_u32(const std::uint8_t* block, std::size_t offset) {
    return __atomic_load_n(reinterpret_cast<const std::uint32_t*>(block + offset), __ATOMIC_ACQUIRE);
}

inline void store_u32(std::uint8_t* block, std::size_t offset, std::uint32_t v) {
    __atomic_store_n(reinterpret_cast<std::uint32_t*>(block + offset), v, __ATOMIC_RELEASE);
}

// Sets a field and wakes the other process if it waits on it. The blocks are shared mappings,
// so the futex is a shared one (no FUTEX_PRIVATE_FLAG).
inline void store_and_wake(std::uint8_t* block, std::size_t offset, std::uint32_t v) {
    store_u32(block, offset, v);
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(block + offset), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

// Sleeps while the field still holds `value`: until the other side stores and wakes, or at most
// liveness_check_ms, after which the caller looks whether the other side is still there.
inline void wait_while(std::uint8_t* block, std::size_t offset, std::uint32_t value) {
    const timespec timeout{0, liveness_check_ms * 1000000L};
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(block + offset), FUTEX_WAIT, value, &timeout, nullptr, 0);
}

}  // namespace nv::link
