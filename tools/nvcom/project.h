// A project folder: its settings file, its script sources, and where the compiled files go.
#pragma once

#include <string>
#include <vector>

#include "tools/nvcom/compiler.h"

namespace nv::nvcom {

constexpr const char* settings_file_name = "project.cfg";

// Parses the settings file text (UTF-8). Throws CompileFailure with the line of a bad setting.
ProjectSettings parse_settings(const std::string& text, const std::string& file_name);

// Reads the settings (defaults when the file is missing) and every "*.nvs" file below the
// project's script folder, sorted by name. Throws CompileFailure.
CompileInput load_project(const std::string& project_dir);

// Writes the files under project_dir; stale script bodies of a larger earlier compile are
// removed. False with `error` set when a file cannot be written.
bool write_output(const std::string& project_dir, const std::vector<NamedFile>& files, std::string& error);

}  // namespace nv::nvcom
