/*
 * Builds the text table that the tools print for an archive. It opens the file at a path, reads
 * its header and directory through read_archive_listing, and appends one formatted line per entry
 * to `text`. Whether an entry carries repair data is read from the four-byte parity length just
 * after its stored bytes, where a nonzero value means it does. Names are converted and escaped
 * before printing.
 */
#include "storage/pack_listing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/encoding.h"
#include "host/terminal_text.h"
#include "storage/pack_reader.h"

namespace nv::pack {

namespace {

// Type bytes 0 to 7 index the table and anything larger prints "?": type 2 gives "png", type 9
// gives "?".
const char* type_name(std::uint8_t type) {
    static const char* const names[] = {"-", "bmp", "png", "jpeg", "gif", "wav", "ogg", "psd"};
    return type < std::size(names) ? names[type] : "?";
}

}  // namespace

std::string printable_entry_name(std::string_view name) {
    return host::escape_control_characters(host::sjis_to_utf8(name), false);
}

bool describe_archive(const std::string& path, std::string& text, std::string& error) {
    PackFile file;
    ArchiveListing listing;
    if (!file.open_path(path, 0)) {
        // errno is read straight after the failed open, so strerror describes that failure.
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!read_archive_listing(file, listing, error)) {
        error = path + ": " + error;
        return false;
    }
    // snprintf truncates a line that would pass 512 bytes, so the name is appended separately and
    // is never cut.
    char line[512];
    std::snprintf(line, sizeof line, "%s: version %u, %zu entries\n%-5s %-8s %12s %12s %-6s %s\n", path.c_str(),
                  listing.header.version, listing.entries.size(), "type", "method", "size", "stored", "repair", "name");
    text = line;
    for (const DirectoryEntry& e : listing.entries) {
        std::uint8_t parity[4] = {};
        // The position is widened to 64 bits before the stored length is added, so the sum cannot
        // wrap. A failed read, such as at the end of the file, counts as no repair data.
        const bool repair = file.read_at(std::uint64_t{e.data_position} + stored_length(e), parity, 4) &&
                            read_u32(parity) != 0;
        const char* method = e.compression == compression_stored     ? "stored"
                             : e.compression == compression_deflated ? "deflated"
                                                                     : "unknown";
        std::snprintf(line, sizeof line, "%-5s %-8s %12u %12u %-6s ", type_name(e.file_type), method, e.size,
                      e.stored_size, repair ? "yes" : "no");
        text += line;
        text += printable_entry_name(e.name);
        text += '\n';
    }
    return true;
}

}  // namespace nv::pack
