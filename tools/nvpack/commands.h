// The nvpack commands. Each returns the process exit status: 0 success, 1 damaged entries
// (verify, extract), 2 bad input.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/pack_writer.h"

namespace nv::nvpack {

struct CreateOptions {
    pack::EntryOptions entry;
    int slot = 0;                 // update: 0 picks the next free slot
    bool screensaver = false;     // embed
};

int create_archive(const std::string& out, const std::string& folder, const CreateOptions& options);
int update_archive(const std::string& game_folder, const std::string& folder, const CreateOptions& options);
int list_archive(const std::string& archive);
int verify_archive(const std::string& archive);
int extract_archive(const std::string& archive, const std::string& out_folder);
struct ImageSetOptions {
    int quality = 90;                          // JPEG quality of converted pictures
    std::array<std::int32_t, 3> free_values{}; // the header values scripts can read back
};

int write_image_set_file(const std::string& out, const std::vector<std::string>& files,
                         const ImageSetOptions& options);
int embed_archive(const std::string& engine, const std::string& out, const std::string& source,
                  const CreateOptions& options);

struct BundleOptions {
    std::string engine;  // the engine executable; "" for the nerivo installed beside nvpack
    std::string name;    // the game's name for the menu and the file names; "" for its title
    std::string icon;    // a PNG for the desktop entry; "" to make one
    bool fonts = true;   // carry the IPA fonts
    pack::EntryOptions entry;
};

int bundle_game(const std::string& game_folder, const std::string& out_folder, const BundleOptions& options);

// Lists what in the folder the engine refuses or shows differently from a viewer or a player.
// 0 when nothing would stop the game, 1 when something would, 2 when the folder cannot be read.
int check_project(const std::string& project_dir);

}  // namespace nv::nvpack
