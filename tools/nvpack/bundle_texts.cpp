/*
 * Builds the text files of a game bundle as strings: a POSIX shell launcher, a desktop entry, a
 * shell script that installs a copy of that entry, and a player README. The title goes through
 * one_line before it lands in any script comment, README line or entry value, so a newline in it
 * cannot end a shell comment and start a command. The desktop entry also doubles its backslashes.
 * The stem and program names are pasted in unescaped, often inside double quotes, so they must
 * hold no '"', '$', '`' or '\'; file_stem's output holds none of these. Nothing here touches the
 * disk.
 */
#include "bundle_texts.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace nv::nvpack {

namespace {

// The name on one line, for comments and desktop entry values.
std::string one_line(const std::string& text) {
    // Each byte below 0x20, and 0x7F, becomes a space; bytes of 0x80 and up pass unchanged, so
    // multi-byte UTF-8 survives. For example "A\nB" becomes "A B".
    std::string line;
    for (const char c : text) line.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c);
    return line;
}

// A desktop entry string value: backslashes escaped (control characters are gone already).
std::string entry_value(const std::string& text) {
    std::string value;
    // Control characters are already spaces after one_line, so only the backslash needs escaping
    // here: "a\b" becomes "a\\b", which a desktop entry reader turns back into "a\b".
    for (const char c : one_line(text)) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

}  // namespace

// Bytes of 0x80 and up are kept as they are, so UTF-8 titles keep their letters; a space, '/',
// '"', '$' or '!' each becomes '-'. For example "My Game!" becomes "My-Game-".
std::string file_stem(const std::string& name) {
    std::string stem;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool kept = u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '.' || c == '-' || c == '_';
        stem.push_back(kept ? c : '-');
    }
    // No hidden file, no option look-alike, no "." or "..".
    const std::size_t start = stem.find_first_not_of(".-");
    // Examples: ".hidden" gives "hidden", "-rf" gives "rf", and "..." or "--" leave nothing, so
    // they give "game".
    stem = start == std::string::npos ? std::string() : stem.substr(start);
    return stem.empty() ? "game" : stem;
}

// readlink -f resolves symbolic links, so a link to the launcher placed elsewhere still finds the
// bundle folder. The final exec replaces the shell, so the game's exit status is the launcher's.
std::string launcher_script(const BundleNames& names, bool fonts) {
    std::string s = "#!/bin/sh\n# Starts " + one_line(names.title) +
                    " from this folder, wherever it is called from. The game finds the\n"
                    "# libraries it brings in lib/ by itself";
    if (fonts) {
        s += "; the Japanese fonts it brings are found through\n# fonts/fonts.conf.\n";
    } else {
        s += ".\n";
    }
    // The "--" stops a path that starts with '-' from being read as an option of dirname or
    // readlink.
    s += "here=$(dirname -- \"$(readlink -f -- \"$0\")\")\n";
    // The variable is exported so that the game process, which the exec replaces the shell with,
    // reads the bundle's fontconfig file.
    if (fonts) s += "FONTCONFIG_FILE=\"$here/fonts/fonts.conf\"\nexport FONTCONFIG_FILE\n";
    // "$@" passes every argument given to the launcher on to the program unchanged.
    s += "exec \"$here/" + names.program + "\" \"$@\"\n";
    return s;
}

// The title goes through entry_value, but the stem is inserted raw into Exec's quoted argument. A
// stem holding '"', '$', '`' or '\' would therefore break the quoting; file_stem never produces
// one.
std::string desktop_entry(const BundleNames& names) {
    // Exec runs: sh -c 'exec "$(dirname "$0")/STEM"' DESKTOP-FILE. Inside the quoted argument
    // '"' and '$' are escaped with a backslash, which the string rules double.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + entry_value(names.title) + "\n"
           "Exec=sh -c \"exec \\\\\"\\\\$(dirname \\\\\"\\\\$0\\\\\")/" + names.stem + "\\\\\"\" %k\n"
           "Icon=" + names.stem + ".png\n"
           "Terminal=false\n"
           "Categories=Game;\n";
}

// set -e ends the script at the first failing command. The entry is named nerivo-STEM.desktop, so
// running the script again overwrites the same file. grep copies the bundled entry without its
// Exec and Icon lines, and printf appends whole-path versions of both. In the exec sed, one
// backslash in the folder path becomes four: the entry's own escaping halves that to two, and
// Exec's quoting halves it again to one. '$' becomes "\\$", which reads back as "$" the same way.
// The Icon path gets only the entry-level doubling.
std::string add_to_menu_script(const BundleNames& names) {
    const std::string& s = names.stem;
    return "#!/bin/sh\n"
           "# Adds " + one_line(names.title) + " to your applications menu: a copy of " + s + ".desktop that\n"
           "# names this folder, in ~/.local/share/applications. Run it again after moving the folder;\n"
           "# delete that file to take the game off the menu.\n"
           "set -e\n"
           "here=$(dirname -- \"$(readlink -f -- \"$0\")\")\n"
           "apps=${XDG_DATA_HOME:-$HOME/.local/share}/applications\n"
           "entry=\"$apps/nerivo-" + s + ".desktop\"\n"
           "mkdir -p \"$apps\"\n"
           "# In a desktop entry a backslash is written twice; inside Exec's quotes a backslash, '\"',\n"
           "# '`' and '$' take one more backslash, itself doubled.\n"
           "exec_path=$(printf '%s' \"$here/" + s + "\" | sed -e 's/\\\\/\\\\\\\\\\\\\\\\/g' -e 's/[\"`$]/\\\\\\\\&/g')\n"
           "icon_path=$(printf '%s' \"$here/" + s + ".png\" | sed -e 's/\\\\/\\\\\\\\/g')\n"
           "{\n"
           "  grep -v -e '^Exec=' -e '^Icon=' \"$here/" + s + ".desktop\"\n"
           "  printf 'Exec=\"%s\"\\nIcon=%s\\n' \"$exec_path\" \"$icon_path\"\n"
           "} >\"$entry\"\n"
           "echo \"added $entry\"\n";
}

// The table's first column is as wide as the longest file name. Each name is padded with width + 2
// − length spaces, so descriptions line up two spaces past the longest name. For example, with
// "lib/" (4) and "game.x86_64" (11), "lib/" is followed by 9 spaces. Rows for fonts/ and licenses/
// appear only when their flags are set.
std::string player_readme(const BundleNames& names, const LibraryPlan& libraries, bool fonts, bool notices) {
    const std::string& s = names.stem;
    std::string text = one_line(names.title) + "\n\n";
    text += "Start the game with ./" + s + " (or open " + s + " in your file manager). ./add-to-menu puts it\n"
            "into your applications menu.\n\n"
            "This folder holds:\n";
    std::vector<std::pair<std::string, std::string>> rows = {
        {s, "starts the game"},
        {names.program, "the game: the nerivo engine with the game's data inside"},
        {"lib/", "the libraries the game brings (it finds them here by itself)"},
    };
    if (fonts) rows.emplace_back("fonts/", "Japanese fonts (the IPA fonts) and their licence");
    if (notices) rows.emplace_back("licenses/", "the licences of the libraries in lib/");
    rows.emplace_back(s + ".desktop", "the desktop entry, with its icon " + s + ".png");
    rows.emplace_back("add-to-menu", "puts the desktop entry into your applications menu");
    std::size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.first.size());
    for (const auto& [file, what] : rows) text += "  " + file + std::string(width + 2 - file.size(), ' ') + what + "\n";
    text += "\nSaved games go to save/ in this folder, or to ~/.local/share/nerivo/ when the folder is\n"
            "read-only.\n\n"
            "Your system needs to have:\n";
    // The C library line is written only when the plan names a glibc version. The GLIBCXX clause
    // appears only inside that line.
    if (!libraries.glibc_version.empty()) {
        text += "  - the GNU C library " + libraries.glibc_version + " or newer";
        if (!libraries.libstdcxx_version.empty()) {
            text += ", and the C++ library of GCC with GLIBCXX_" + libraries.libstdcxx_version + " (systems\n"
                    "    with that C library or newer have it)";
        }
        text += ";\n";
    }
    text += "  - an X11 or Wayland desktop, and these libraries, which desktops install:\n";
    // Library names are wrapped: a new indented line starts once the current line plus the next
    // name would pass 92 characters. With no system libraries, only the three-space indent is
    // written.
    std::string line = "   ";
    for (const std::string& name : libraries.from_system) {
        if (line.size() + name.size() > 92) {
            text += line + "\n";
            line = "   ";
        }
        line += " " + name;
    }
    text += line + "\n";
    // When the bundle carries no fonts, the player is told which package provides them.
    if (!fonts) text += "  - Japanese fonts: the IPA fonts (Debian and Ubuntu: fonts-ipafont) or Noto Sans CJK.\n";
    return text;
}

}  // namespace nv::nvpack
