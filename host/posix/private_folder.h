// The user's private run-time folder that holds the single-instance files, and lock files in it.
//
// /tmp is shared with every other user: anything found there may have been planted. A folder is
// used only when it is a real folder of this user that nobody else can enter, and the files in
// it are opened without following links.
#pragma once

#include <string>

namespace nv::host::posix {

// $XDG_RUNTIME_DIR/nerivo, or nerivo-UID in $TMPDIR (/tmp when unset) where the session has no
// run-time folder. Relative settings are ignored.
std::string runtime_folder_path();

// Creates the folder with mode 0700 when it is missing and opens it. Returns its descriptor, or
// -1 with a message when it is a link, not a folder, belongs to another user or lets a group or
// other users in.
int open_private_folder(const std::string& path, std::string& error);

enum class LockResult { taken, held_elsewhere, failed };

// Opens (creating) the lock file `name` in the folder without following a link, checks that it
// is a regular file of this user and takes its lock without waiting. On `taken`, `fd` holds it.
LockResult take_lock_file(int folder_fd, const std::string& folder, const std::string& name, int& fd,
                          std::string& error);

// Removes a lock file this process holds, when the name still leads to it, and releases it.
void drop_lock_file(int folder_fd, const std::string& name, int fd);

// True when `path` names a socket (not a link) that belongs to this user.
bool is_own_socket(const std::string& path);

}  // namespace nv::host::posix
