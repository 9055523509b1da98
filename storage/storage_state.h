// The tables the file access layer searches.
#pragma once

#include <array>
#include <vector>

#include "storage/data_file.h"

namespace nv {

struct StorageState {
    std::array<std::vector<MemoryFile>, memory_file_groups> memory_files;
    std::vector<HandedFile> handed_files;  // development mode: what the compiler handed over
};

}  // namespace nv
