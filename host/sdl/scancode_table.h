// The fixed translation of SDL scancodes (physical key positions) to virtual-key codes.
#pragma once

namespace nv::host {

// The virtual-key code of a scancode, 0 for keys without one. Modifier keys give their
// side-specific code (0xA0..0xA5); key events carry generic_virtual_key of it.
int virtual_key_of_scancode(int scancode);

// Side-specific Shift, Ctrl and Alt codes become the generic 0x10, 0x11, 0x12; other codes are
// returned unchanged.
int generic_virtual_key(int code);

}  // namespace nv::host
