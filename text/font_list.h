// The font list and the slot settings that name faces in it.
#pragma once

#include <string_view>

#include "text/font_state.h"

namespace nv {

struct Engine;

// Start-up: lists the installed families once, gives every slot its defaults and the first of
// the standard Japanese faces that is installed, and makes slot 0 current.
void build_font_list(Engine& e);

// The text state with its font list built (built on first use when start-up did not run).
TextState& text_state(Engine& e);

// The entry for a face name: the first entry with that name, else the first with it as an
// alias, else, for the standard Japanese face names, the first installed equivalent; -1 if none.
int find_face(const TextState& t, std::string_view name);

// Sets the current slot's face by name; false (and nothing changed) when no entry matches.
bool set_face_by_name(TextState& t, std::string_view name);

// Sets the current slot's face by list index; ignored unless the index is below the count.
void set_face_by_index(TextState& t, int index);

// The pitch flag of the current slot's face.
std::uint8_t current_pitch_flag(const TextState& t);

}  // namespace nv
