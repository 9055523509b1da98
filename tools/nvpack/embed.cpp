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
#include <iterator>

#include "commands.h"
#include "engine/appended_data.h"
#include "storage/pack_file.h"
#include "storage/pack_reader.h"

namespace nv::nvpack {

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "nvpack: error: %s\n", message.c_str());
    return 2;
}

bool read_file(const std::string& path, std::vector<char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

}  // namespace

int embed_archive(const std::string& engine, const std::string& out, const std::string& source,
                  const CreateOptions& options) {
    std::vector<char> program;
    if (!read_file(engine, program)) return fail("cannot read the engine " + engine + ": " + std::strerror(errno));
    if (read_appended_data(engine).offset != 0) {
        return fail(engine + " already carries appended data; embed into the plain engine executable");
    }

    struct stat st{};
    if (::stat(source.c_str(), &st) != 0) return fail("cannot open " + source + ": " + std::strerror(errno));
    std::string archive = source;
    const bool from_folder = S_ISDIR(st.st_mode);
    if (!from_folder) {
        PackFile file;
        pack::ArchiveListing listing;
        std::string error;
        if (!file.open_path(source, 0)) return fail("cannot open " + source);
        if (!pack::read_archive_listing(file, listing, error)) return fail(source + ": " + error);
    } else {
        archive = out + ".vpf.tmp";
        if (const int status = create_archive(archive, source, options); status != 0) return status;
    }
    std::vector<char> archive_bytes;
    const bool read = read_file(archive, archive_bytes);
    if (from_folder) std::remove(archive.c_str());
    if (!read) return fail("cannot read the archive " + archive);

    const std::uint64_t offset = program.size();
    if (offset + appended_block_size + archive_bytes.size() > 0xFFFFFFFFu) {
        return fail("the engine and the archive together pass 4 GiB, the limit of the appended data");
    }
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    if (!o) return fail("cannot create " + out + ": " + std::strerror(errno));
    char block[appended_block_size] = {'N', 'V', 'E', 'R', static_cast<char>(appended_block_size), 0, 0, 0,
                                       static_cast<char>(options.screensaver ? 1 : 0), 0, 0, 0};
    const std::string trailer = make_appended_trailer(static_cast<std::uint32_t>(offset));
    o.write(program.data(), static_cast<std::streamsize>(program.size()));
    o.write(block, sizeof block);
    o.write(archive_bytes.data(), static_cast<std::streamsize>(archive_bytes.size()));
    o.write(trailer.data(), static_cast<std::streamsize>(trailer.size()));
    o.close();
    if (!o) {
        std::remove(out.c_str());
        return fail("cannot write " + out);
    }
    ::chmod(out.c_str(), 0755);
    std::printf("nvpack: wrote %s: %s with the archive appended (%zu bytes)\n", out.c_str(), engine.c_str(),
                archive_bytes.size());
    return 0;
}

}  // namespace nv::nvpack
