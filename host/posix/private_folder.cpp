/*
 * Finds, checks and opens the user's private run-time folder, then takes and drops exclusive lock
 * files inside it. open_private_folder hands back a descriptor only after confirming that the path
 * is a real folder owned by the effective user with no group or other permission bits.
 * take_lock_file and drop_lock_file then work relative to that descriptor. A lock counts as held
 * only while the file's name in the folder still leads to the locked file.
 */
#include "host/posix/private_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nv::host::posix {

namespace {

// Keeps the permission bits as four octal digits, e.g. mode 040755 gives "0755".
std::string octal_mode(mode_t mode) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

// Why a folder or file is not ours to use; empty when it is.
std::string ownership_fault(const struct stat& st) {
    if (st.st_uid != ::geteuid()) {
        return "belongs to user " + std::to_string(st.st_uid) + ", not to you (user " +
               std::to_string(::geteuid()) + ")";
    }
    return {};
}

// Ownership is checked first, so the permission complaint appears only for a folder the user owns,
// e.g. mode 0750 gives "mode 0750, needs 0700".
std::string private_folder_fault(const struct stat& st) {
    std::string fault = ownership_fault(st);
    if (fault.empty() && (st.st_mode & 077) != 0) {
        fault = "can be entered by other users (mode " + octal_mode(st.st_mode) + ", needs 0700)";
    }
    return fault;
}

// An absolute folder from the environment without trailing slashes; empty when unset or relative.
std::string folder_setting(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    std::string folder = value;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // A value made only of slashes shrinks to "/" and counts as unset.
    return folder == "/" ? std::string() : folder;
}

}  // namespace

std::string runtime_folder_path() {
    const std::string runtime = folder_setting("XDG_RUNTIME_DIR");
    if (!runtime.empty()) return runtime + "/nerivo";
    const std::string tmp = folder_setting("TMPDIR");
    // Without XDG_RUNTIME_DIR, user 1000 with TMPDIR unset gets /tmp/nerivo-1000.
    return (tmp.empty() ? std::string("/tmp") : tmp) + "/nerivo-" + std::to_string(::geteuid());
}

int open_private_folder(const std::string& path, std::string& error) {
    // EEXIST is accepted because the open and fstat below decide whether the existing entry can be
    // used.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create the folder " + path + ": " + std::strerror(errno);
        return -1;
    }
    // A link at the path fails with ELOOP and a non-folder with ENOTDIR, and both are reported
    // with "remove it".
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ELOOP || errno == ENOTDIR
                    ? "the folder " + path + " is a link or not a folder; remove it"
                    : "cannot open the folder " + path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st{};
    const std::string fault = ::fstat(fd, &st) != 0
                                  ? std::string("cannot be examined: ") + std::strerror(errno)
                                  : private_folder_fault(st);
    if (!fault.empty()) {
        ::close(fd);
        error = "the folder " + path + " " + fault + "; it is not used";
        return -1;
    }
    return fd;
}

LockResult take_lock_file(int folder_fd, const std::string& folder, const std::string& name, int& fd,
                          std::string& error) {
    const std::string path = folder + "/" + name;
    // A holder that ends removes its file: a lock taken on a file already removed guards
    // nothing, so the name is checked again and the file opened anew.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Opening relative to folder_fd keeps using the folder that was checked, even if its path
        // is later swapped.
        const int f = ::openat(folder_fd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (f < 0) {
            error = errno == ELOOP ? "the lock file " + path + " is a link; remove it"
                                   : "cannot open the lock file " + path + ": " + std::strerror(errno);
            return LockResult::failed;
        }
        struct stat st{};
        std::string fault;
        if (::fstat(f, &st) != 0) {
            fault = std::string("cannot be examined: ") + std::strerror(errno);
        } else if (!S_ISREG(st.st_mode)) {
            fault = "is not a regular file";
        } else {
            fault = ownership_fault(st);
        }
        if (!fault.empty()) {
            ::close(f);
            error = "the lock file " + path + " " + fault;
            return LockResult::failed;
        }
        // LOCK_NB returns EWOULDBLOCK at once when another open file holds the lock, so this
        // reports held_elsewhere instead of waiting.
        if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            ::close(f);
            if (e == EWOULDBLOCK) return LockResult::held_elsewhere;
            error = "cannot lock " + path + ": " + std::strerror(e);
            return LockResult::failed;
        }
        struct stat named{};
        // A differing inode means the holder removed or replaced the name between open and flock;
        // the loop then retries, up to 8 times.
        if (::fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
            named.st_ino == st.st_ino) {
            fd = f;
            return LockResult::taken;
        }
        ::close(f);
    }
    error = "the lock file " + path + " keeps being replaced";
    return LockResult::failed;
}

void drop_lock_file(int folder_fd, const std::string& name, int fd) {
    struct stat held{}, named{};
    // Unlinking only a name that matches leaves in place a lock file that another process has
    // created since.
    if (::fstat(fd, &held) == 0 && ::fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        ::unlinkat(folder_fd, name.c_str(), 0);
    }
    ::close(fd);
}

bool is_own_socket(const std::string& path) {
    struct stat st{};
    // lstat does not follow links, so a symlink pointing to a socket is refused.
    return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace nv::host::posix
