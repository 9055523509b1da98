/*
 * Writes every staged record into a save file and never leaves a half-written file in its place.
 * write_staged opens the existing file if there is one, checks its header, and walks its blocks
 * only when needs_rewrite asks for it. It then lets plan_file lay out the new file as pieces: the
 * header, byte runs copied from the old file, and staged records. replace_file writes those pieces
 * through FileSink into a temporary file in the same folder, syncs it, renames it over the target
 * and syncs the folder. The slots are freed only after the rename, so every failure leaves the
 * staged records in place.
 */
#include "save/save_writing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "engine/engine.h"
#include "engine/error_report.h"
#include "save/save_file_io.h"
#include "save/save_format.h"
#include "save/save_location.h"
#include "save/save_staging.h"
#include "script/vm_state.h"

namespace nv::save {

namespace {

// write may take fewer bytes than asked, so the loop advances by what it wrote. An interrupted
// call is retried, and any other failure returns its errno.
int write_fully(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Collects the small pieces of a file (the header, block numbers, small records) into larger
// writes; large pieces go straight through.
class FileSink {
public:
    explicit FileSink(int fd) : fd_(fd) { buffer_.reserve(capacity); }

    int write(std::span<const std::uint8_t> bytes) {
        // A piece that would overflow the buffer flushes it first; a piece larger than the 1 MiB
        // buffer then goes straight to the file. With 900 KiB buffered, a 200 KiB piece flushes
        // the 900 KiB and is buffered; a 3 MiB piece flushes and is written directly.
        if (buffer_.size() + bytes.size() > capacity) {
            if (const int error = flush()) return error;
            if (bytes.size() > capacity) return write_fully(fd_, bytes.data(), bytes.size());
        }
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return 0;
    }

    int flush() {
        const int error = write_fully(fd_, buffer_.data(), buffer_.size());
        // Cleared even after a failed write, so a later flush never repeats those bytes.
        buffer_.clear();
        return error;
    }

private:
    static constexpr std::size_t capacity = 1 << 20;
    int fd_;
    std::vector<std::uint8_t> buffer_;
};

int copy_old_bytes(int from, FileSink& sink, std::uint64_t offset, std::uint64_t size) {
    // The chunk is at most 1 MiB and no larger than the run, so small copies allocate little.
    // Reads go by explicit offset, so the old file's position does not matter.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(size, 1 << 20)));
    while (size > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, chunk.size()));
        if (const int error = read_exactly(from, offset, n, chunk.data())) return error;
        if (const int error = sink.write(std::span<const std::uint8_t>(chunk.data(), n))) return error;
        offset += n;
        size -= n;
    }
    return 0;
}

int write_plan(const FilePlan& plan, std::span<const StagedBlock> staged, int old_fd, int fd) {
    FileSink sink(fd);
    for (const FilePiece& piece : plan.pieces) {
        int error = 0;
        switch (piece.kind) {
        case FilePiece::Kind::header: error = sink.write(file_header_bytes(plan.header)); break;
        case FilePiece::Kind::old_bytes: error = copy_old_bytes(old_fd, sink, piece.old_offset, piece.size); break;
        case FilePiece::Kind::staged: {
            // A staged piece is its block number as 4 little-endian bytes, then the record: block
            // 5 becomes 05 00 00 00.
            const StagedBlock& b = staged[piece.staged];
            const auto n = static_cast<std::uint32_t>(b.number);
            const std::uint8_t number[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                            static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
            error = sink.write(number);
            if (error == 0) error = sink.write(b.record);
            break;
        }
        }
        // The first failing piece stops the write; the final flush sends whatever is still
        // buffered.
        if (error != 0) return error;
    }
    return sink.flush();
}

// The run-time error texts of the project describe the numbers they cover as the scripts' own
// platform words them; the C library describes the rest.
std::string error_description(const Engine& e, int number) {
    // Numbers inside the table take its text; negative numbers and those beyond the table go to
    // strerror.
    const auto& texts = script_state(e).program.crt_error_texts;
    if (number >= 0 && static_cast<std::size_t>(number) < texts.size()) return texts[static_cast<std::size_t>(number)];
    return std::strerror(number);
}

mode_t new_file_mode() {
    // umask can only be read by setting it, so it is set to 0 and put back. A mask of 022 gives
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Makes the new file beside `target` and renames it over it. The error number, or 0.
int replace_file(const std::string& target, const FilePlan& plan, std::span<const StagedBlock> staged, int old_fd,
                 mode_t mode) {
    const std::filesystem::path path(target);
    // A bare file name is written into the current folder.
    const std::string folder = path.parent_path().empty() ? std::string(".") : path.parent_path().string();
    std::error_code made;
    // Missing folders are made; folders that already exist are no error.
    std::filesystem::create_directories(folder, made);
    if (made) return made.value();

    // A hidden name in the target's own folder keeps the rename within one file system. For
    // example, data01.sd gets ".data01.sd.XXXXXX", and mkostemp replaces the X's.
    std::string temporary = folder + "/." + path.filename().string() + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) return errno;
    // mkostemp makes the file readable by its owner only, so fchmod gives it the mode of the file
    // it replaces or the default mode.
    int error = ::fchmod(fd.get(), mode) == 0 ? 0 : errno;
    if (error == 0) error = write_plan(plan, staged, old_fd, fd.get());
    // Syncing before the rename means the renamed file's contents are already on disk.
    if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
    // A close error counts only when nothing failed before it.
    if (const int closed = fd.close(); error == 0) error = closed;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    // Any failure removes the temporary file and leaves the target as it was.
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // The rename itself reaches the disk with the folder. Some file systems cannot flush a
    // folder; the file is in place by then, so that is no failure.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return 0;
}

}  // namespace

int write_staged(Engine& e, std::string_view leaf, std::string_view data_name, std::string_view command) {
    const FilePaths paths = file_paths(e, leaf);
    const std::vector<StagedBlock> staged = staged_blocks(e);
    // Every system-level failure reports 102140 with the error number and its text, then gives -1.
    const auto fail = [&](int error) {
        report_error_at(102140, true, command, data_name, error, error_description(e, error));
        return -1;
    };

    OldFile old;
    bool have_old = false;
    mode_t mode = new_file_mode();
    const int opened = paths.existing.empty() ? -1 : ::open(paths.existing.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing old file (ENOENT) just means a new file; any other open error is fatal.
    const int open_error = opened < 0 && !paths.existing.empty() ? errno : 0;
    FileDescriptor old_fd(opened);
    if (open_error != 0 && open_error != ENOENT) return fail(open_error);
    if (old_fd.get() >= 0) {
        struct stat st{};
        if (::fstat(old_fd.get(), &st) != 0) return fail(errno);
        // A replaced file keeps its permission bits; an old file read from another path leaves the
        // default mode.
        if (paths.existing == paths.target) mode = st.st_mode & 07777;
        old.size = static_cast<std::uint64_t>(st.st_size);
        // At most first_block_offset bytes are read; a shorter file gives a shorter head for
        // read_file_header to judge.
        std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(old.size, first_block_offset)));
        if (const int error = read_exactly(old_fd.get(), 0, head.size(), head.data())) return fail(error);
        switch (read_file_header(head, old.header)) {
        // These two fail without the system error text.
        case HeaderResult::not_save_file: report_error_at_plain(108030, true); return -1;
        case HeaderResult::other_version: report_error_at_plain(108040, true); return -1;
        case HeaderResult::ok: break;
        }
        have_old = true;
        // The walk happens only when needs_rewrite asks for it; otherwise old.walk stays default.
        if (needs_rewrite(old.header, staged)) {
            int read_error = 0;
            // The reader keeps its own error so that a failed read is reported with its number
            // after walk_blocks returns.
            old.walk = walk_blocks(
                [&](std::uint64_t offset, std::size_t size, std::uint8_t* out) {
                    read_error = read_exactly(old_fd.get(), offset, size, out);
                    return read_error == 0;
                },
                old.size);
            if (read_error != 0) return fail(read_error);
        }
    }
    // With no old file, plan_file gets a null pointer.
    const FilePlan plan = plan_file(have_old ? &old : nullptr, staged);
    // Offsets in the table are 32 bits.
    if (plan.size > std::numeric_limits<std::uint32_t>::max()) return fail(EFBIG);
    if (const int error = replace_file(paths.target, plan, staged, old_fd.get(), mode)) return fail(error);
    // The slots are freed only once the new file is in place.
    discard_staged(e);
    return 0;
}

}  // namespace nv::save
