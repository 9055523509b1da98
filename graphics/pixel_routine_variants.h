// How the processor variants are put together: each lays its routines over a copy of the plain
// set, then the blend tables are pointed at the chosen slots.
#pragma once

#include "graphics/pixel_routines.h"

namespace nv {

void route_blend_tables_through_slots(PixelRoutineSet& set);
void install_sse2_routines(PixelRoutineSet& set);
void install_avx2_routines(PixelRoutineSet& set);
void install_avx512_routines(PixelRoutineSet& set);

}  // namespace nv
