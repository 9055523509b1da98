/*
 * Maps a script's folded file name to a host path: when the save folder has moved, names inside it
 * go to the place save_folder(e) gives, and every other name is resolved under the project folder
 * by host_path_for.
 */
#include "platform/file_paths.h"

#include "engine/engine.h"
#include "storage/loose_files.h"
#include "storage/save_folder.h"

namespace nv {

std::string file_command_path(const Engine& e, std::string_view name) {
    std::string rest;
    if (save_folder_moved(e) && in_save_folder(name, rest)) {
        if (rest.empty()) {
            std::string folder = save_folder(e);
            folder.pop_back();  // the folder itself, as other paths name folders
            return folder;
        }
        return host_path_for(save_folder(e), rest);
    }
    return host_path_for(e.process.project_folder, name);
}

}  // namespace nv
