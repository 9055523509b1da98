// An engine executable with a game archive appended: what `embed` writes, and the program of a
// bundle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nv::nvpack {

// Writes `program` followed by the block, `archive` and the trailer the engine looks for at the
// end of its own file, as the executable `out`. False with `error` set.
bool write_engine_with_game(const std::vector<std::uint8_t>& program, const std::vector<std::uint8_t>& archive,
                            bool screensaver, const std::string& out, std::string& error);

}  // namespace nv::nvpack
