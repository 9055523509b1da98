// The data of a game folder packed as one archive for a bundle: what the engine reads from the
// folder, without what only its author needs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "storage/pack_writer.h"

namespace nv::nvpack {

// True when the game folder holds script sources (`*.nvs`), which nvcom compiles.
bool game_has_script_sources(const std::string& game_folder);

// Data files that only the author needs and a bundle leaves out: script sources (`*.nvs`) and
// included files (`*.nvi`), the compiler's settings `project.cfg`, the player settings file
// `nvcfg.dat`, the `save` and `system` folders, and hidden files and folders. `name` is an entry
// name ("\" separators).
bool is_author_file(const std::string& name);

using EntryVisitor = std::function<void(const std::string& name, const std::vector<std::uint8_t>& data)>;

// Writes the archive `out` holding what the engine reads from `game_folder`: its loose files and
// the entries of the archives it opens there (in the folder and its `pac` folder), a loose file
// winning over an entry of the same name and update packs over other archives, as in a game.
// Author files and the folder `skip_folder` (the bundle's own, when it lies inside) are left
// out. `visit` sees every entry. Returns the exit status: 0, 1 for a damaged archive entry, 2
// for other failures (explained on stderr).
int pack_game_data(const std::string& game_folder, const std::string& skip_folder, const std::string& out,
                   const pack::EntryOptions& options, const EntryVisitor& visit);

}  // namespace nv::nvpack
