// The reference tables of docs/script-language.md, generated from the command table and the
// system variables so that the documentation cannot drift from them ("nvcom --reference").
#pragma once

#include <string>

namespace nv::nvcom {

std::string command_reference_markdown();
std::string system_variable_reference_markdown();

}  // namespace nv::nvcom
