// What the dynamic loader reads from an ELF executable or library, and giving an executable a
// run path, for `nvpack bundle`. 64-bit little-endian files only: what the engine is built as
// on the systems it ships for.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace nv::nvpack {

struct ElfDynamicInfo {
    std::uint16_t machine = 0;         // e_machine
    std::string interpreter;           // PT_INTERP: the dynamic loader; "" for a library
    std::string soname;                // DT_SONAME
    std::vector<std::string> needed;   // DT_NEEDED, in order
    std::string run_path;              // DT_RPATH or DT_RUNPATH; "" when there is none
    bool run_path_inherited = false;   // DT_RPATH: searched for the needs of every library too
    // The symbol versions it needs: (file, version), e.g. ("libc.so.6", "GLIBC_2.34").
    std::vector<std::pair<std::string, std::string>> versions;
};

// Reads the dynamic section of `file`. False with `error` set when it is not a 64-bit
// little-endian ELF file or its headers do not fit in it.
bool read_elf_dynamic_info(std::span<const std::uint8_t> file, ElfDynamicInfo& info, std::string& error);

// Gives the executable in `file` the run path `path` as a DT_RPATH entry, which the loader also
// searches for the needs of the libraries it loads (a DT_RUNPATH only serves the executable's
// own DT_NEEDED entries, so libogg, needed by libvorbis, would not be found beside it).
//
// The entry is written over an existing run path entry, or into one of the spare empty entries
// that GNU ld leaves at the end of the dynamic section. Its string is written over the old one
// when it fits, else into the zero padding that follows the read-only segment holding the
// string table, which is grown to cover it (segments start on page boundaries, so the padding
// is mapped with the segment and belongs to nothing else). False with `error` set, and `file`
// unchanged, when there is no room; patchelf can do it then.
bool set_elf_run_path(std::vector<std::uint8_t>& file, const std::string& path, std::string& error);

// The name of an ELF machine for file names: "x86_64", "aarch64", ...; "bin" when unknown.
std::string machine_name(std::uint16_t machine);

}  // namespace nv::nvpack
