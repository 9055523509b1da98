/*
 * Opens the script file named in the last error report at its line. open_in_editor resolves the
 * file against the program folder, then the project folder. preferred_editor picks the program.
 * editor_command splits the editor text into words and appends the file and line in that program's
 * form, taken from the Windows table, from the Linux table, or as the path alone.
 */
#include "devtools/editor_jump.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/engine.h"
#include "host/encoding.h"
#include "host/process.h"
#include "storage/names.h"

namespace nv {

namespace {

// How the editors games were written with take a line: the argument text with %d for the line
// and %s for the path, in the order the editor wants them; %c stands for a double quote.
struct ListedEditor {
    const char* executable;
    const char* format;
};

// Every format starts with a blank because its expansion is split again by split_command_line. The
// %c quotes keep a path with blanks as one argument.
constexpr ListedEditor listed_editors[] = {
    {"apsaly.exe", " /j%d %s"},
    {"EmEditor.exe", " %c%s%c /l %d"},
    {"Ginnie.exe", " %c%s%c /r%d"},
    {"GinnieFE.exe", " %c%s%c /r%d"},
    {"Jcref.exe", " %c%s%c /r%d"},
    {"JmEdit2.exe", " %c%s%c/%d"},
    {"K2Editor.exe", " %s /j%d"},
    {"MIW.exe", " %c%s+%d%c"},
    {"oseditor2.exe", " /j%d %s"},
    {"otbedit.exe", " %s /r%d"},
    {"QXW32.exe", " -J%d %c%s%c"},
    {"tepa.exe", " /j%d %c%s%c"},
    {"TeraPad.exe", " /jl=%d %s"},
    {"whinny.exe", " %c%s/%d%c"},
    {"WZEDITOR.exe", " %s /j%d"},
    {"sakura.exe", " %c%s%c -Y=%d"},
    {"hidemaru.exe", " /j%d %c%s%c"},
};

// The forms of the editors found on Linux desktops, by program name.
enum class LinuxForm { goto_option, plus_line, path_colon_line };

struct LinuxEditor {
    const char* program;
    LinuxForm form;
};

// Matched against the file name of the editor's first word exactly, letter case included, unlike
// the Windows table.
constexpr LinuxEditor linux_editors[] = {
    {"code", LinuxForm::goto_option},       {"codium", LinuxForm::goto_option},
    {"code-oss", LinuxForm::goto_option},   {"vscodium", LinuxForm::goto_option},
    {"gedit", LinuxForm::plus_line},        {"gnome-text-editor", LinuxForm::plus_line},
    {"kate", LinuxForm::plus_line},         {"kwrite", LinuxForm::plus_line},
    {"emacs", LinuxForm::plus_line},        {"emacsclient", LinuxForm::plus_line},
    {"vim", LinuxForm::plus_line},          {"gvim", LinuxForm::plus_line},
    {"vi", LinuxForm::plus_line},           {"nvim", LinuxForm::plus_line},
    {"nano", LinuxForm::plus_line},         {"mousepad", LinuxForm::plus_line},
    {"pluma", LinuxForm::plus_line},        {"xed", LinuxForm::plus_line},
    {"geany", LinuxForm::plus_line},        {"subl", LinuxForm::path_colon_line},
    {"sublime_text", LinuxForm::path_colon_line},
};

// Editors that draw in a terminal, which a game started from the desktop does not have.
constexpr const char* terminal_editors[] = {"vi", "vim", "nvim", "nano"};

// Both slash kinds end a folder, so "C:\Tools\sakura.exe" and "/usr/bin/vim" give "sakura.exe" and
// "vim".
std::string file_name_of(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool in_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string list = path;
    // Running to start == size visits a trailing empty entry. Empty entries (end == start) are
    // skipped rather than meaning the current folder. Only a regular file counts as found.
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string candidate = list.substr(start, end - start) + "/" + program;
        struct stat st{};
        if (end > start && ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::optional<std::string> listed_editor_arguments(std::string_view executable_name, std::string_view path, int line) {
    for (const ListedEditor& editor : listed_editors) {
        if (!same_name_ignoring_case(executable_name, editor.executable)) continue;
        std::string out;
        for (const char* f = editor.format; *f != '\0'; ++f) {
            if (*f != '%' || f[1] == '\0') {
                out += *f;
                continue;
            }
            ++f;
            if (*f == 'c') out += '"';
            else if (*f == 's') out += path;
            else if (*f == 'd') out += std::to_string(line);
            else out += *f;
        }
        // The first row whose name matches decides the result.
        return out;
    }
    return std::nullopt;
}

std::vector<std::string> split_command_line(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    bool quoted = false, have_word = false;
    // A quote toggles grouping and is dropped, but it still marks a word, so "" gives an empty
    // argument. For `"my editor" -n` the result is "my editor" and "-n".
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            have_word = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (have_word) out.push_back(word);
            word.clear();
            have_word = false;
        } else {
            word += c;
            have_word = true;
        }
    }
    if (have_word) out.push_back(word);
    return out;
}

std::vector<std::string> editor_command(std::string_view editor, const std::string& path, int line) {
    std::vector<std::string> argv = split_command_line(editor);
    // Empty or blank editor text gives no program at all.
    if (argv.empty()) return argv;
    const std::string name = file_name_of(argv[0]);
    if (const auto listed = listed_editor_arguments(name, path, line)) {
        for (std::string& word : split_command_line(*listed)) argv.push_back(std::move(word));
        return argv;
    }
    const std::string number = std::to_string(line);
    for (const LinuxEditor& e : linux_editors) {
        if (name != e.program) continue;
        switch (e.form) {
        case LinuxForm::goto_option: argv.insert(argv.end(), {"-g", path + ":" + number}); break;
        case LinuxForm::plus_line: argv.insert(argv.end(), {"+" + number, path}); break;
        case LinuxForm::path_colon_line: argv.push_back(path + ":" + number); break;
        }
        for (const char* terminal : terminal_editors) {
            // Prepending gives x-terminal-emulator -e vim +7 path.
            if (name == terminal && in_path("x-terminal-emulator")) argv.insert(argv.begin(), {"x-terminal-emulator", "-e"});
        }
        return argv;
    }
    // An editor in neither table gets the path alone, so the line is lost.
    argv.push_back(path);
    return argv;
}

std::string preferred_editor(const std::string& path) {
    std::string editor = host::registered_program(path);
    // VISUAL is read only while nothing is chosen, then EDITOR. A variable set to "" leaves the
    // choice empty, so the next one is tried.
    for (const char* variable : {"VISUAL", "EDITOR"}) {
        if (!editor.empty()) break;
        const char* value = std::getenv(variable);
        if (value != nullptr) editor = value;
    }
    return editor;
}

void open_in_editor() {
    Engine& e = current_engine();
    if (e.errors.reported_file.empty()) return;
    // The reported name is Shift-JIS with backslash separators. It is converted and its separators
    // turned into slashes before being joined to a folder.
    std::string name = host::sjis_to_utf8(e.errors.reported_file);
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string path = e.process.program_folder + name;
    struct stat st{};
    // The project folder is tried only when the file is missing under the program folder. That
    // path is used even if it is missing there too.
    if (::stat(path.c_str(), &st) != 0 && !e.process.project_folder.empty()) path = e.process.project_folder + name;
    const std::string editor = preferred_editor(path);
    if (editor.empty()) {
        e.host.tell_terminal("no editor to open " + path + " with: the desktop registers none for it, and "
                             "neither VISUAL nor EDITOR is set");
        return;
    }
    const std::vector<std::string> argv = editor_command(editor, path, e.errors.reported_line);
    // argv[0] is the program actually started, which is x-terminal-emulator for a wrapped terminal
    // editor.
    if (!host::run_program(argv, true, false)) e.host.tell_terminal("the editor " + argv[0] + " could not be started");
}

}  // namespace nv
