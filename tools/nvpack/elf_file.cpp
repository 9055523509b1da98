/*
 * Reads and edits 64-bit little-endian ELF files held in memory. It reports what the dynamic
 * loader needs (interpreter, needed libraries, soname, run path, symbol versions) and writes a
 * DT_RPATH entry. read_layout parses the header, program headers and dynamic section, and maps the
 * dynamic string table to a file offset; both public functions start from it. set_elf_run_path
 * edits the bytes in place, either reusing the old string's room or appending to the string
 * table's segment when the padding after it is unused. It then reparses the result to confirm the
 * change.
 */
#include "elf_file.h"

#include <elf.h>

#include <algorithm>
#include <cstring>

namespace nv::nvpack {

namespace {

// The bound is checked as two steps, offset against size and then the remaining length, so offset
// + sizeof(T) cannot wrap. memcpy avoids misaligned reads from the byte buffer.
template <class T>
bool load(std::span<const std::uint8_t> file, std::uint64_t offset, T& out) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

// No bounds check: callers only write at offsets where load already succeeded in read_layout, so
// the bytes lie inside file.
template <class T>
void store(std::vector<std::uint8_t>& file, std::uint64_t offset, const T& value) {
    std::memcpy(file.data() + offset, &value, sizeof(T));
}

// The headers and the dynamic section of a file.
struct Layout {
    Elf64_Ehdr header{};
    std::vector<Elf64_Phdr> segments;
    std::uint64_t dynamic_offset = 0;  // file offset of the dynamic section
    std::vector<Elf64_Dyn> dynamic;    // every entry the section holds, spare empty ones too
    // Equals dynamic.size() when the section has no DT_NULL.
    std::size_t dynamic_end = 0;       // index of the first DT_NULL
    bool has_strings = false;
    std::uint64_t strings_vaddr = 0;
    std::uint64_t strings_offset = 0;  // file offset
    std::uint64_t strings_size = 0;
};

// The loaded segment holding `length` bytes at `vaddr`, or -1.
int segment_at(const Layout& l, std::uint64_t vaddr, std::uint64_t length) {
    for (std::size_t i = 0; i < l.segments.size(); ++i) {
        const Elf64_Phdr& p = l.segments[i];
        if (p.p_type != PT_LOAD || vaddr < p.p_vaddr) continue;
        const std::uint64_t into = vaddr - p.p_vaddr;
        if (into <= p.p_filesz && p.p_filesz - into >= length) return static_cast<int>(i);
    }
    return -1;
}

// Only the first PT_DYNAMIC is read. A trailing partial entry is ignored, and DT_STRTAB and
// DT_STRSZ count only before the first DT_NULL. The table's file offset is its segment's offset
// plus its distance from the segment's start address.
bool read_layout(std::span<const std::uint8_t> file, Layout& l, std::string& error) {
    if (!load(file, 0, l.header) || std::memcmp(l.header.e_ident, ELFMAG, SELFMAG) != 0) {
        error = "it is not an ELF file";
        return false;
    }
    if (l.header.e_ident[EI_CLASS] != ELFCLASS64 || l.header.e_ident[EI_DATA] != ELFDATA2LSB) {
        error = "it is not a 64-bit little-endian ELF file";
        return false;
    }
    if (l.header.e_phentsize != sizeof(Elf64_Phdr)) {
        error = "its program headers have an unexpected size";
        return false;
    }
    for (std::uint64_t i = 0; i < l.header.e_phnum; ++i) {
        Elf64_Phdr p{};
        if (!load(file, l.header.e_phoff + i * sizeof p, p)) {
            error = "its program headers are cut off";
            return false;
        }
        l.segments.push_back(p);
    }
    for (const Elf64_Phdr& p : l.segments) {
        if (p.p_type != PT_DYNAMIC) continue;
        l.dynamic_offset = p.p_offset;
        for (std::uint64_t at = 0; at + sizeof(Elf64_Dyn) <= p.p_filesz; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d{};
            if (!load(file, p.p_offset + at, d)) {
                error = "its dynamic section is cut off";
                return false;
            }
            l.dynamic.push_back(d);
        }
        break;
    }
    l.dynamic_end = l.dynamic.size();
    for (std::size_t i = 0; i < l.dynamic.size(); ++i) {
        const Elf64_Dyn& d = l.dynamic[i];
        if (d.d_tag == DT_NULL) {
            l.dynamic_end = i;
            break;
        }
        if (d.d_tag == DT_STRTAB) {
            l.has_strings = true;
            l.strings_vaddr = d.d_un.d_ptr;
        }
        if (d.d_tag == DT_STRSZ) l.strings_size = d.d_un.d_val;
    }
    if (l.has_strings) {
        const int s = segment_at(l, l.strings_vaddr, l.strings_size);
        if (s < 0) {
            error = "its dynamic string table is not inside a loaded segment";
            return false;
        }
        const Elf64_Phdr& p = l.segments[static_cast<std::size_t>(s)];
        l.strings_offset = p.p_offset + (l.strings_vaddr - p.p_vaddr);
    }
    return true;
}

// The string at `index` of the dynamic string table; false when it is not inside the table.
bool dynamic_string(std::span<const std::uint8_t> file, const Layout& l, std::uint64_t index, std::string& out) {
    // index is relative to the table's start. The string must end with a NUL inside the table, or
    // the call fails.
    if (!l.has_strings || index >= l.strings_size) return false;
    const std::uint8_t* begin = file.data() + l.strings_offset + index;
    const std::uint8_t* end = file.data() + l.strings_offset + l.strings_size;
    const std::uint8_t* nul = std::find(begin, end, std::uint8_t{0});
    if (nul == end) return false;
    out.assign(begin, nul);
    return true;
}

// Walks the DT_VERNEED chain. Each record names a library through vn_file and reaches its versions
// through vn_aux. vn_next and vna_next are byte offsets from the current record, and 0 ends a
// chain. Both loops stop at 4096 so a looping chain ends. A record that cannot be loaded silently
// stops the walk. A version whose library name cannot be read is still kept, with an empty name.
void read_versions(std::span<const std::uint8_t> file, const Layout& l, ElfDynamicInfo& info) {
    std::uint64_t vaddr = 0, count = 0;
    for (std::size_t i = 0; i < l.dynamic_end; ++i) {
        if (l.dynamic[i].d_tag == DT_VERNEED) vaddr = l.dynamic[i].d_un.d_ptr;
        if (l.dynamic[i].d_tag == DT_VERNEEDNUM) count = l.dynamic[i].d_un.d_val;
    }
    const int s = segment_at(l, vaddr, sizeof(Elf64_Verneed));
    if (vaddr == 0 || s < 0) return;
    std::uint64_t at = l.segments[static_cast<std::size_t>(s)].p_offset + (vaddr - l.segments[static_cast<std::size_t>(s)].p_vaddr);
    for (std::uint64_t n = 0; n < count && n < 4096; ++n) {
        Elf64_Verneed need{};
        if (!load(file, at, need)) return;
        std::string file_name;
        dynamic_string(file, l, need.vn_file, file_name);
        std::uint64_t aux_at = at + need.vn_aux;
        for (std::uint32_t k = 0; k < need.vn_cnt && k < 4096; ++k) {
            Elf64_Vernaux aux{};
            if (!load(file, aux_at, aux)) return;
            std::string version;
            if (dynamic_string(file, l, aux.vna_name, version)) info.versions.emplace_back(file_name, version);
            if (aux.vna_next == 0) break;
            aux_at += aux.vna_next;
        }
        if (need.vn_next == 0) return;
        at += need.vn_next;
    }
}

// Half-open ranges; an empty range meets nothing. [10, 15) meets [14, 20) but not [15, 20).
bool ranges_meet(std::uint64_t a, std::uint64_t a_length, std::uint64_t b, std::uint64_t b_length) {
    return a_length > 0 && b_length > 0 && a < b + b_length && b < a + a_length;
}

// Whether `need` bytes after the end of segment `s` are zero padding that neither another
// segment (in the file, or in memory to the page) nor a section nor the section headers use.
bool padding_is_free(std::span<const std::uint8_t> file, const Layout& l, std::size_t s, std::uint64_t need,
                     std::string& error) {
    const Elf64_Phdr& seg = l.segments[s];
    error = "there is no free room after the segment holding its string table";
    if (seg.p_filesz != seg.p_memsz) return false;
    const std::uint64_t start = seg.p_offset + seg.p_filesz;
    const std::uint64_t vaddr = seg.p_vaddr + seg.p_memsz;
    if (start > file.size() || file.size() - start < need) return false;
    if (std::any_of(file.begin() + static_cast<std::ptrdiff_t>(start),
                    file.begin() + static_cast<std::ptrdiff_t>(start + need), [](std::uint8_t b) { return b != 0; })) {
        return false;
    }
    for (std::size_t i = 0; i < l.segments.size(); ++i) {
        const Elf64_Phdr& p = l.segments[i];
        if (i == s || p.p_type != PT_LOAD) continue;
        const std::uint64_t align = std::max<std::uint64_t>(p.p_align, 1);
        // The loader maps whole pages, so another segment counts as occupying memory from its page
        // start. For example, p_vaddr 0x3010 with align 0x1000 gives 0x3000.
        const std::uint64_t page = p.p_vaddr & ~(align - 1);
        // The first test compares file ranges and the second compares memory ranges; touching
        // either means the padding is in use.
        if (ranges_meet(start, need, p.p_offset, p.p_filesz) || ranges_meet(vaddr, need, page, p.p_vaddr + p.p_memsz - page)) {
            return false;
        }
    }
    const Elf64_Ehdr& h = l.header;
    if (h.e_shoff != 0 && h.e_shentsize == sizeof(Elf64_Shdr)) {
        // Neither the section header table nor any section that occupies file bytes (every type
        // except SHT_NOBITS) may overlap the room.
        if (ranges_meet(start, need, h.e_shoff, std::uint64_t{h.e_shnum} * sizeof(Elf64_Shdr))) return false;
        for (std::uint64_t i = 0; i < h.e_shnum; ++i) {
            Elf64_Shdr section{};
            if (!load(file, h.e_shoff + i * sizeof section, section)) return false;
            if (section.sh_type != SHT_NOBITS && ranges_meet(start, need, section.sh_offset, section.sh_size)) return false;
        }
    }
    error.clear();
    return true;
}

}  // namespace

// info is reset only after the layout parses. The interpreter is cut at its first NUL within
// p_filesz, and a later PT_INTERP replaces an earlier one. A name outside the string table fails
// the whole call.
bool read_elf_dynamic_info(std::span<const std::uint8_t> file, ElfDynamicInfo& info, std::string& error) {
    Layout l;
    if (!read_layout(file, l, error)) return false;
    info = {};
    info.machine = l.header.e_machine;
    for (const Elf64_Phdr& p : l.segments) {
        if (p.p_type != PT_INTERP || p.p_offset > file.size() || file.size() - p.p_offset < p.p_filesz) continue;
        const auto* begin = reinterpret_cast<const char*>(file.data() + p.p_offset);
        info.interpreter.assign(begin, strnlen(begin, p.p_filesz));
    }
    for (std::size_t i = 0; i < l.dynamic_end; ++i) {
        const Elf64_Dyn& d = l.dynamic[i];
        std::string text;
        if (d.d_tag != DT_NEEDED && d.d_tag != DT_SONAME && d.d_tag != DT_RPATH && d.d_tag != DT_RUNPATH) continue;
        if (!dynamic_string(file, l, d.d_un.d_val, text)) {
            error = "a name in its dynamic section lies outside its string table";
            return false;
        }
        if (d.d_tag == DT_NEEDED) info.needed.push_back(text);
        if (d.d_tag == DT_SONAME) info.soname = text;
        // The loader ignores DT_RPATH when there is a DT_RUNPATH.
        if (d.d_tag == DT_RUNPATH || (d.d_tag == DT_RPATH && info.run_path.empty())) {
            info.run_path = text;
            // Marks that the value came from DT_RPATH, not DT_RUNPATH.
            info.run_path_inherited = d.d_tag == DT_RPATH;
        }
    }
    read_versions(file, l, info);
    return true;
}

// Always writes a DT_RPATH: a single existing DT_RPATH or DT_RUNPATH is overwritten in its slot,
// and two or more are refused. A file without one must have a spare DT_NULL.
bool set_elf_run_path(std::vector<std::uint8_t>& file, const std::string& path, std::string& error) {
    Layout l;
    if (!read_layout(file, l, error)) return false;
    if (l.dynamic.empty() || !l.has_strings) {
        error = "it has no dynamic section (a static executable needs no libraries)";
        return false;
    }
    std::size_t slot = l.dynamic.size();
    for (std::size_t i = 0; i < l.dynamic_end; ++i) {
        if (l.dynamic[i].d_tag != DT_RPATH && l.dynamic[i].d_tag != DT_RUNPATH) continue;
        if (slot != l.dynamic.size()) {
            error = "it has more than one run path entry";
            return false;
        }
        slot = i;
    }
    std::string old;
    const bool replacing = slot != l.dynamic.size();
    if (replacing && !dynamic_string(file, l, l.dynamic[slot].d_un.d_val, old)) {
        error = "its run path lies outside its string table";
        return false;
    }
    if (!replacing) {
        // One DT_NULL must stay behind the new entry to end the section.
        if (l.dynamic_end + 1 >= l.dynamic.size() || l.dynamic[l.dynamic_end + 1].d_tag != DT_NULL) {
            error = "its dynamic section has no spare entry for a run path";
            return false;
        }
        slot = l.dynamic_end;
    }

    std::uint64_t index = 0;
    // The old bytes are zeroed before the copy, so a shorter path keeps a NUL right after it
    // within the old string's room.
    if (replacing && path.size() <= old.size()) {
        index = l.dynamic[slot].d_un.d_val;
        std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(l.strings_offset + index), old.size(), 0);
        std::copy(path.begin(), path.end(), file.begin() + static_cast<std::ptrdiff_t>(l.strings_offset + index));
    } else {
        // The segment index is valid because read_layout already found this segment for the table.
        // The new string goes right after the segment's file bytes. Its table index is that end's
        // address minus the table's. For example, a table at vaddr 0x400 in a segment spanning 0x0
        // to 0x800 gives index 0x400. The terminating NUL is the first zero byte of the padding
        // that padding_is_free checked.
        const auto s = static_cast<std::size_t>(segment_at(l, l.strings_vaddr, l.strings_size));
        const std::uint64_t need = path.size() + 1;
        if (!padding_is_free(file, l, s, need, error)) return false;
        Elf64_Phdr& seg = l.segments[s];
        std::copy(path.begin(), path.end(), file.begin() + static_cast<std::ptrdiff_t>(seg.p_offset + seg.p_filesz));
        index = seg.p_vaddr + seg.p_filesz - l.strings_vaddr;
        seg.p_filesz += need;
        seg.p_memsz += need;
        // The grown segment header is written back so the loader maps the new bytes too.
        store(file, l.header.e_phoff + s * sizeof(Elf64_Phdr), seg);
        // The table's size covers the new string, so that tools reading it find it inside.
        for (std::size_t i = 0; i < l.dynamic_end; ++i) {
            // DT_STRSZ is raised only when it does not already reach past the new string.
            if (l.dynamic[i].d_tag != DT_STRSZ || l.dynamic[i].d_un.d_val >= index + need) continue;
            l.dynamic[i].d_un.d_val = index + need;
            store(file, l.dynamic_offset + i * sizeof(Elf64_Dyn), l.dynamic[i]);
        }
    }
    Elf64_Dyn entry{};
    entry.d_tag = DT_RPATH;
    entry.d_un.d_val = index;
    store(file, l.dynamic_offset + slot * sizeof(Elf64_Dyn), entry);

    // Reparses the edited bytes; the run path must read back as path and come from DT_RPATH.
    ElfDynamicInfo check;
    if (!read_elf_dynamic_info(file, check, error)) return false;
    if (check.run_path != path || !check.run_path_inherited) {
        error = "the run path did not read back as written";
        return false;
    }
    return true;
}

// Maps e_machine to an architecture name. Any machine not listed gives "bin".
std::string machine_name(std::uint16_t machine) {
    switch (machine) {
    case EM_X86_64: return "x86_64";
    case EM_AARCH64: return "aarch64";
    case EM_RISCV: return "riscv64";
    case EM_PPC64: return "ppc64le";
    case EM_S390: return "s390x";
    case EM_LOONGARCH: return "loongarch64";
    default: return "bin";
    }
}

}  // namespace nv::nvpack
