// Staging: records are built from a variable or a layer and held under their block numbers
// until the next write into a file (or until they are discarded).
#pragma once

#include <cstdint>
#include <vector>

#include "save/save_format.h"

namespace nv {

struct Engine;
struct LayerRecord;

namespace save {

// Whether block `block` (1..1024) already has a staged record.
bool slot_in_use(const Engine& e, int block);

// The payload of a variable's current value: one element (stored without dimensions), or with
// `whole` every element with the variable's dimensions. System variables are read as
// expressions read them. -1 after a report from a system variable's reader, or for a number
// that is no variable.
int variable_payload(Engine& e, std::int32_t variable, std::int64_t element, bool whole, std::vector<std::uint8_t>& out);

// Stages a record of a variable, or of a layer's picture and size, into the free slot `block`.
// A failed compression shows "Compress Error." and leaves the slot free; -1 then.
int stage_variable(Engine& e, int block, std::int32_t variable, std::int64_t element, bool whole);
int stage_layer(Engine& e, int block, const LayerRecord& layer);

// The staged records in increasing order of block number.
std::vector<StagedBlock> staged_blocks(const Engine& e);

// Frees every slot.
void discard_staged(Engine& e);

}  // namespace save
}  // namespace nv
