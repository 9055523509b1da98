// What the file command does to files, folders and programs. Names are scripts' file names,
// folded (lower case, "\" separators); file_paths.h says where they lie on disk. Failures are
// not reported: the command goes on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nv {

struct Engine;

// A folder name as the file command takes it: folded, ending in "\".
std::string folder_name(std::string_view name);

// Creates every level of `folder` (a folder name ending in "\"): for each "\" the folder named
// by the text before it, existing folders being no error.
void make_folder_levels(const Engine& e, std::string_view folder);

// Copies a file over `destination`, replacing what is there. True when it was copied.
bool copy_file(const Engine& e, std::string_view source, std::string_view destination);

// Deletes a save file: ".sd" is appended unless the name ends with it, and only a file in the
// save folder is deleted. True when one was.
bool delete_save_file(const Engine& e, std::string_view name);

// Removes a folder, only when it is empty. True when it was removed.
bool remove_empty_folder(const Engine& e, std::string_view folder);

// Starts a program, or opens a document, folder or address with the desktop's default program
// (`parameters` go to a program, split into words as a command line is), waiting until it ends
// when `wait` is set. True when it was started.
bool start_program_or_document(const Engine& e, std::string_view name, std::string_view parameters, bool wait);

// `parameters` (Shift-JIS) split into UTF-8 words: blanks separate words, double quotes group
// blanks into one, and \" is a quote inside a word.
std::vector<std::string> command_line_words(std::string_view parameters);

}  // namespace nv
