// Numbered error reports: text lookup, the script position header, the error dialog.
//
// Every failure the player can see is reported once, where it is detected, by number. Fixed
// texts cover the numbers that can occur before the project's error text file is read; all
// other texts come from that file. A fatal report sets the quit request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text_format.h"

namespace nv {

struct ErrorTextEntry {
    std::uint32_t number = 0;
    std::string text;  // Shift-JIS
};

struct ReportedError {
    std::uint32_t number = 0;
    std::string message;  // formatted, Shift-JIS
};

struct ErrorState {
    std::vector<ErrorTextEntry> table;      // from the error text file, in file order (<= 256)
    std::string reported_file;              // script position of the last positioned report
    int reported_line = 1;
    std::string dialog_title;               // Shift-JIS; "NERIVO Debug Info." until changed
    bool shown = false;                     // only the first report reaches the dialog
    bool fatal_reported = false;            // a fatal report happened in this process
    std::string last_message;               // the last formatted report (Shift-JIS)
    std::uint32_t last_number = 0;          // the error number of that report
    // Every report in order, kept only when asked for: the tools print the whole chain of a
    // failure (a decoder's own report, then the loader's), where the dialog shows only the first.
    bool keep_reports = false;
    std::vector<ReportedError> reports;
};

constexpr std::size_t report_buffer_size = 1024;
constexpr std::size_t error_text_table_limit = 256;

// The text for an error number: fixed texts win, then the table in file order, then the
// fallback text.
std::string error_text(std::uint32_t number);

void report_error_at_v(std::uint32_t number, bool fatal, std::initializer_list<FormatArg> args);
void report_error_v(std::uint32_t number, bool fatal, std::initializer_list<FormatArg> args);

// With the script position header ("[対象ファイル]...") when a script command is running.
template <class... Args>
void report_error_at(std::uint32_t number, bool fatal, const Args&... args) {
    report_error_at_v(number, fatal, {FormatArg(args)...});
}
inline void report_error_at_plain(std::uint32_t number, bool fatal) {
    report_error_at_v(number, fatal, {});
}

// Without the position header.
template <class... Args>
void report_error(std::uint32_t number, bool fatal, const Args&... args) {
    report_error_v(number, fatal, {FormatArg(args)...});
}
inline void report_error_plain(std::uint32_t number, bool fatal) { report_error_v(number, fatal, {}); }

// Something an author should hear of that is not an error (the game goes on as if nothing
// happened): printed on the terminal with the script position, never shown in a dialog.
// `utf8_text` is English.
void report_warning_at(std::string_view utf8_text);

// A system-modal box with an OK button; the text is formatted into a 1024-byte buffer.
void message_box_v(std::string_view title, std::string_view format,
                   std::initializer_list<FormatArg> args);
template <class... Args>
void message_box(std::string_view title, std::string_view format, const Args&... args) {
    message_box_v(title, format, {FormatArg(args)...});
}

}  // namespace nv
