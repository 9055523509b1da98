#include "devtools/editor_jump.h"

namespace nv {

void open_in_editor() {
    // The editor jump arrives with the developer-support tools; until then the button is inert.
}

}  // namespace nv
