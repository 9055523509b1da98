// Loading one block of a save file into a variable or a layer.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "save/save_format.h"

namespace nv {

struct Engine;

namespace save {

// The names reports give: the command and its file and block parameters.
struct LoadNames {
    std::string_view command;
    std::string_view file_parameter;
    std::string_view block_parameter;
};

struct LoadedBlock {
    RecordHeader header;
    std::vector<std::uint8_t> payload;  // inflated
};

// Reads and inflates block `block` of the save file `leaf` (`data_name` is "save\leaf").
// Reports (fatal) 102100 when the file cannot be opened, 108030 when it is no save file, 108040
// for another version, 102110 when the block is absent. A record that cannot be held in memory
// shows "[Load]メモリ不足エラーです。", one that does not inflate (or lies outside the file)
// "Load Error.". -1 after any of them.
int read_block(Engine& e, std::string_view leaf, std::string_view data_name, int block, const LoadNames& names,
               LoadedBlock& out);

// The same over any reader of a file of `size` bytes that could be opened (the fuzz target reads
// from memory).
int read_block_from(const ReadAt& read, std::uint64_t size, int block, const LoadNames& names, LoadedBlock& out);

// Puts a variable record into the variable: the whole array (same dimensions and sizes), or one
// element at `element` from a record of a single element. Reports 108050 for a picture, 900000
// for a stored type or dimension count that cannot be, 102120 (with `command` and the dim
// command of the variable's type) for another type, 108070 for data above 40000000 bytes,
// 108080 and 108090 for dimensions that differ. Data contradicting its own sizes shows "Load
// Error.". The variable is unchanged when -1 is returned.
int load_variable(Engine& e, const LoadedBlock& block, std::int32_t variable, std::int64_t element, bool whole,
                  std::string_view command);

// Replaces the image layer at the absolute `path` (a missing one is no error) by a new image
// layer with order key 1 and a fresh record holding the picture. Reports 108100 for a variable
// record and 108110 for a record image of another size; "Load Error." when the picture's sizes
// contradict each other. A missing folder on the way reports 100230, a picture too wide the CG
// size message and 100010.
int load_layer(Engine& e, const LoadedBlock& block, std::string_view path);

}  // namespace save
}  // namespace nv
