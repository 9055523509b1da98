// Opening the reported script file at the reported line in the player's text editor.
#pragma once

namespace nv {

// Used by the edit button of the error dialog; does nothing when no editor is registered.
void open_in_editor();

}  // namespace nv
