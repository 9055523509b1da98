// The text files of a bundle: the launcher, the desktop entry, the script that adds the game to
// the applications menu, and the player's README.
#pragma once

#include <string>

#include "shared_libraries.h"

namespace nv::nvpack {

struct BundleNames {
    std::string title;    // the game's name for people (UTF-8)
    std::string stem;     // the file names: STEM (launcher), STEM.desktop, STEM.png
    std::string program;  // the engine with the game inside: STEM.x86_64
};

// A file name stem made from a name: ASCII letters, digits, ".", "-" and "_" and every
// non-ASCII character are kept, anything else becomes "-"; "game" when nothing is left.
std::string file_stem(const std::string& name);

// Starts the program from the bundle folder, wherever it is called from, with the bundle's
// fonts when it carries them.
std::string launcher_script(const BundleNames& names, bool fonts);

// Type=Application, Categories=Game. Exec finds the launcher beside the entry through the
// entry's own location (%k), so the folder works wherever it is unpacked; Icon names the icon
// file, which only `add-to-menu` can give as a whole path.
std::string desktop_entry(const BundleNames& names);

// Writes a copy of the desktop entry with whole paths into the user's applications folder.
std::string add_to_menu_script(const BundleNames& names);

std::string player_readme(const BundleNames& names, const LibraryPlan& libraries, bool fonts, bool notices);

}  // namespace nv::nvpack
