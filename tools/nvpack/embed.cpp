// embed: a copy of the engine executable with an archive appended, for games shipped as one file.
//
// Layout after the executable's own bytes: the block "NVER", the distance from the block to the
// archive (12) and the screen-saver flag; the archive; then the trailer "NVTRAIL1" with the
// block's offset, which the engine looks for at the end of its own file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "commands.h"
#include "embedded_game.h"
#include "file_bytes.h"
#include "engine/appended_data.h"
#include "storage/pack_file.h"
#include "storage/pack_reader.h"

namespace nv::nvpack {

namespace {

// Prints the message on stderr and gives exit status 2, which embed_archive returns as its own
// result.
int fail(const std::string& message) {
    std::fprintf(stderr, "nvpack: error: %s\n", message.c_str());
    return 2;
}

}  // namespace

bool write_engine_with_game(const std::vector<std::uint8_t>& program, const std::vector<std::uint8_t>& archive,
                            bool screensaver, const std::string& out, std::string& error) {
    // The engine's size is where the block starts. The trailer stores that offset as 32 bits, and
    // the check bounds engine, block and archive together: a 3 GiB engine with a 1.5 GiB archive
    // is refused.
    const std::uint64_t offset = program.size();
    if (offset + appended_block_size + archive.size() > 0xFFFFFFFFu) {
        error = "the engine and the archive together pass 4 GiB, the limit of the appended data";
        return false;
    }
    // Twelve bytes: "NVER", the 32-bit little-endian distance from the block to the archive, which
    // is the block's own size, and the screen-saver flag as a 32-bit 0 or 1.
    const char block[appended_block_size] = {'N', 'V', 'E', 'R', static_cast<char>(appended_block_size), 0, 0, 0,
                                             static_cast<char>(screensaver ? 1 : 0), 0, 0, 0};
    const std::string trailer = make_appended_trailer(static_cast<std::uint32_t>(offset));
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    if (!o) {
        error = "cannot create " + out + ": " + std::strerror(errno);
        return false;
    }
    o.write(reinterpret_cast<const char*>(program.data()), static_cast<std::streamsize>(program.size()));
    o.write(block, sizeof block);
    o.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    o.write(trailer.data(), static_cast<std::streamsize>(trailer.size()));
    o.close();
    // A failed write sets the stream's state, and later writes then do nothing, so this one check
    // after close covers all four writes and the flush. A partly written file is removed.
    if (!o) {
        std::remove(out.c_str());
        error = "cannot write " + out;
        return false;
    }
    ::chmod(out.c_str(), 0755);
    return true;
}

int embed_archive(const std::string& engine, const std::string& out, const std::string& source,
                  const CreateOptions& options) {
    std::vector<std::uint8_t> program;
    if (!read_file_bytes(engine, program)) return fail("cannot read the engine " + engine + ": " + std::strerror(errno));
    // An offset of 0 means no appended data was found. Otherwise a second block and trailer would
    // be added after the first game.
    if (read_appended_data(engine).offset != 0) {
        return fail(engine + " already carries appended data; embed into the plain engine executable");
    }

    struct stat st{};
    if (::stat(source.c_str(), &st) != 0) return fail("cannot open " + source + ": " + std::strerror(errno));
    std::string archive = source;
    const bool from_folder = S_ISDIR(st.st_mode);
    // A given archive is opened and its listing read only to make sure it is a readable archive
    // before its bytes are copied unchanged.
    if (!from_folder) {
        PackFile file;
        pack::ArchiveListing listing;
        std::string error;
        if (!file.open_path(source, 0)) return fail("cannot open " + source);
        if (!pack::read_archive_listing(file, listing, error)) return fail(source + ": " + error);
    } else {
        // A folder is first packed with the same options into a temporary archive next to `out`.
        // It is read back and removed whether or not the read succeeded.
        archive = out + ".vpf.tmp";
        // A failed create_archive has already printed its error, so its exit status is passed on
        // as it is.
        if (const int status = create_archive(archive, source, options); status != 0) return status;
    }
    std::vector<std::uint8_t> archive_bytes;
    const bool read = read_file_bytes(archive, archive_bytes);
    if (from_folder) std::remove(archive.c_str());
    if (!read) return fail("cannot read the archive " + archive);

    std::string error;
    if (!write_engine_with_game(program, archive_bytes, options.screensaver, out, error)) return fail(error);
    std::printf("nvpack: wrote %s: %s with the archive appended (%zu bytes)\n", out.c_str(), engine.c_str(),
                archive_bytes.size());
    return 0;
}

}  // namespace nv::nvpack
