// The link with the script compiler in development mode: the engine starts the compiler, waits
// until it has compiled the project, and receives every compiled file through shared memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "devtools/compiled_files_current.h"
#include "devtools/compiler_link_blocks.h"
#include "engine/engine.h"
#include "engine/error_texts.h"
#include "engine/subsystems.h"
#include "host/process.h"
#include "script/compiled_file.h"

extern char** environ;

namespace nv {

namespace {

// A shared memory block the engine creates; unmapped and unlinked when it goes away.
class SharedBlock {
public:
    SharedBlock(std::string name, std::size_t size) : name_(std::move(name)), size_(size) {
        ::shm_unlink(name_.c_str());  // a leftover of a crashed run with the same process id
        const int fd = ::shm_open(name_.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        if (fd < 0) return;
        created_ = true;
        if (::ftruncate(fd, static_cast<off_t>(size_)) == 0) {
            void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) bytes_ = static_cast<std::uint8_t*>(p);
        }
        ::close(fd);
        if (bytes_ != nullptr) std::memset(bytes_, 0, size_);
    }
    ~SharedBlock() {
        if (bytes_ != nullptr) ::munmap(bytes_, size_);
        if (created_) ::shm_unlink(name_.c_str());
    }
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    std::uint8_t* bytes() const { return bytes_; }
    std::size_t size() const { return size_; }

private:
    std::string name_;
    std::size_t size_;
    std::uint8_t* bytes_ = nullptr;
    bool created_ = false;
};

// The compiler process and how it ended.
struct Compiler {
    std::string path;
    pid_t pid = 0;
    bool ended = false;
    int wait_status = 0;

    // Waits until the process has ended and reaps it.
    void wait_for_end() {
        int status = 0;
        pid_t r = 0;
        while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (r == pid) wait_status = status;
        ended = true;
    }

    // True once the process has ended (it is reaped then).
    bool has_ended() {
        if (ended) return true;
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) wait_status = status;
        ended = r == pid || (r < 0 && errno != EINTR);
        return ended;
    }

    // What went wrong with a compiler that ended without handing over a compiled game, or ""
    // for a compile error, which the compiler has shown itself (it ends with status 1).
    std::string failure() const {
        if (WIFSIGNALED(wait_status)) {
            const int sig = WTERMSIG(wait_status);
            const char* name = ::strsignal(sig);
            return "the compiler " + path + " was killed by signal " + std::to_string(sig) +
                   (name != nullptr ? std::string(" (") + name + ")" : std::string()) +
                   "; the game was not compiled";
        }
        if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 1) return {};
        return "the compiler " + path + " ended with status " +
               std::to_string(WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1) +
               " without handing over the compiled game";
    }
};

constexpr const char* pinned_compiler = "system/NVCom/NVCom";

// The compiler installed beside the engine. A game folder is data that players download: the
// program it carries runs only when the user asked for it (--project-compiler, or the setting in
// the user's own configuration), never because the folder holds one.
std::string find_compiler(const Engine& e) {
    const std::string pinned = e.process.program_folder + pinned_compiler;
    const bool folder_has_one = ::access(pinned.c_str(), R_OK) == 0;
    if (folder_has_one && e.process.project_compiler) return pinned;
    if (folder_has_one) {
        e.host.tell_terminal(std::string("the game folder carries its own compiler (") + pinned_compiler +
                             "); the installed nvcom is used instead (--project-compiler runs the folder's)");
    }
    const std::string installed = host::executable_folder() + "nvcom";
    if (::access(installed.c_str(), R_OK) == 0) return installed;
    return {};
}

// Walks block 2's records into the compiler-handed table; stops at the first record that does
// not fit in the block.
void take_handed_files(Engine& e, const std::uint8_t* block, std::size_t size, std::uint32_t count) {
    std::size_t pos = 0;
    const auto u32 = [&](std::uint32_t& v) {
        if (size - pos < 4) return false;
        std::memcpy(&v, block + pos, 4);
        pos += 4;
        return true;
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t name_length = 0, data_size = 0;
        if (!u32(name_length) || name_length > size - pos) return;
        const char* name = reinterpret_cast<const char*>(block + pos);
        HandedFile f;
        f.name.assign(name, strnlen(name, name_length));
        pos += name_length;
        if (!u32(data_size) || data_size > size - pos) return;
        f.data.assign(block + pos, block + pos + data_size);
        pos += data_size;
        e.storage.handed_files.push_back(std::move(f));
    }
}

}  // namespace

int link_compiler(Engine& e) {
    // Compiled files newer than every source are what the compiler would hand over: they are
    // loaded as they are, and the run starts without the compiler.
    if (compiled_files_are_current(e.process.program_folder)) {
        e.process.project_folder = e.process.program_folder;
        return ::chdir(e.process.project_folder.c_str()) == 0 ? 0 : -1;
    }
    const std::string compiler = find_compiler(e);
    if (compiler.empty()) {
        // No compiler: the library notice, as for a folder that holds no game at all.
        e.errors.dialog_title = "License Information";
        report_error_plain(100000, true);
        return -1;
    }
    const auto no_link = [&e] {
        e.exit_code = 1;
        message_box("", sjis(u8"NERIVOコンパイラとデータ通信が出来ませんでした。"));
        return -1;
    };

    // Block names carry this process's id so that engines linking at once stay apart.
    const std::string suffix = "-" + std::to_string(::getpid());
    SharedBlock block1(link::block_name(link::block1_base, suffix), link::block1_size);
    std::uint8_t* b1 = block1.bytes();
    if (b1 == nullptr || e.process.program_folder.size() >= link::folder_capacity) return no_link();
    link::store_u32(b1, link::version, compiled_format_version);
    std::memcpy(b1 + link::folder, e.process.program_folder.c_str(), e.process.program_folder.size() + 1);

    Compiler c{compiler};
    std::vector<std::string> argv = {compiler, "nv", "--link", suffix};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (::posix_spawn(&c.pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        message_box("", sjis(u8"NERIVOコンパイラを起動できませんでした。"));
        e.exit_code = 1;
        return -1;
    }
    // A compile error is the compiler's to show; a compiler that died or gave up without a word
    // is named here, or the player would see nerivo end with nothing said.
    const auto compiler_failed = [&e, &c] {
        const std::string why = c.failure();
        if (!why.empty()) e.host.tell_terminal(why);
        e.exit_code = 1;
        return -1;
    };

    while (link::load_u32(b1, link::ready) != 1) {
        if (c.has_ended()) return compiler_failed();
        link::wait_while(b1, link::ready, 0);
    }
    const std::uint32_t count = link::load_u32(b1, link::file_count);
    std::uint32_t size = link::load_u32(b1, link::block2_size);
    if (size == 0) size = 16;
    SharedBlock block2(link::block_name(link::block2_base, suffix), size);
    if (block2.bytes() == nullptr) {
        ::kill(c.pid, SIGTERM);
        c.wait_for_end();
        return no_link();
    }
    link::store_and_wake(b1, link::transfer, 1);
    c.wait_for_end();

    // Files handed over by a compiler that did not end normally may be cut short.
    if (!WIFEXITED(c.wait_status) || WEXITSTATUS(c.wait_status) != 0) return compiler_failed();
    const std::uint32_t result = link::load_u32(b1, link::result);
    if (result != 1) return compiler_failed();
    if (count > 0) take_handed_files(e, block2.bytes(), block2.size(), count);
    const char* folder_field = reinterpret_cast<const char*>(b1 + link::folder);
    std::string folder(folder_field, strnlen(folder_field, link::folder_capacity - 1));
    if (folder.empty()) folder = e.process.program_folder;
    if (folder.back() != '/') folder += '/';
    e.process.project_folder = folder;
    if (::chdir(folder.c_str()) != 0) return -1;
    return 0;
}

}  // namespace nv
