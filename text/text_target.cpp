#include "text/text_target.h"

namespace nv {

TextTarget message_target(Engine&) { return {}; }

int set_message_layer(Engine&, std::string_view, std::string_view) { return 0; }

void mark_target_changed(const TextTarget&) {}

}  // namespace nv
