// What the engine keeps between save commands: the staged records, one slot per block number.
#pragma once

#include <array>

#include "save/save_format.h"

namespace nv {

struct SaveState {
    // Slot j - 1 holds the record staged for block j; an empty record is a free slot.
    std::array<save::Record, save::block_limit> staged;
};

}  // namespace nv
