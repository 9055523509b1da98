// The asset check: files of a game folder that the engine refuses, or draws and plays
// differently from an image viewer or a media player, each with the reason and the fix.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nv::nvpack {

struct AssetFinding {
    std::string file;     // as the author knows it: a path in the folder, or a script position
    std::string problem;  // what the engine does with it, and why
    std::string fix;      // how to make the asset work
    bool fails = false;   // true when it stops the game, false when it only looks or sounds wrong
};

// True for the kinds of file inspect_asset looks into (by the name's ending), so that other
// files (movies, archives...) need not be read.
bool is_inspected_asset(const std::string& name);

// What the engine makes of one data file, judged by its content (the name only picks the kind
// by its ending). `name` is the file's name as shown in the findings. Nothing for a good file or
// one of a kind the engine reads without surprises.
std::vector<AssetFinding> inspect_asset(const std::string& name, std::span<const std::uint8_t> bytes);

}  // namespace nv::nvpack
