/*
 * Turns an error number into a report. error_text chooses the text, report optionally prefixes the
 * script position header and formats the arguments into it, records the result in ErrorState,
 * prints it to the terminal with an English summary, and passes it to the dialog, which only the
 * first report of the process reaches. Warnings go to the terminal only. message_box_v formats its
 * text and shows a plain box. Every entry point reaches the engine through current_engine().
 */
#include "engine/error_report.h"

#include "devtools/diagnostic_trace.h"
#include "devtools/editor_jump.h"
#include "engine/engine.h"
#include "engine/error_summaries.h"
#include "engine/error_texts.h"
#include "host/encoding.h"
#include "host/host.h"
#include "script/script_position.h"

namespace nv {

std::string error_text(std::uint32_t number) {
    const Engine& e = current_engine();
    const ErrorTextEntry* found = nullptr;
    for (const ErrorTextEntry& entry : e.errors.table) {
        // The first table entry with the number wins when the file repeats a number.
        if (entry.number == number) {
            found = &entry;
            break;
        }
    }
    // A fixed text wins even when the table also has the number.
    if (auto fixed = fixed_error_text(number)) return std::string(*fixed);
    if (found != nullptr) return found->text;
    return std::string(fallback_error_text());
}

namespace {

// The one report that is not an error: the notice about the libraries, asked for with --info.
constexpr std::uint32_t library_notice = 100000;

// Every report reaches the terminal, with its number and where it happened.
void print_report(Engine& e, std::uint32_t number, const std::string& body, const std::string& file, int line) {
    std::string heading;
    // The library notice takes the dialog title as its heading instead of "error N" and a
    // position.
    if (number == library_notice) {
        heading = e.errors.dialog_title;
    } else {
        heading = "error " + std::to_string(number);
        if (!file.empty()) heading += " in " + file + " line " + std::to_string(line);
    }
    const std::optional<std::string_view> english =
        number == library_notice ? std::nullopt : english_error_summary(number);
    // print_error gets an empty view when there is no English summary.
    e.host.print_error(heading + ":\n" + body, english.value_or(std::string_view()));
    trace_line(e, heading + ": " + body);
}

void show_error_dialog(Engine& e, const std::string& message) {
    // Every later report is still recorded and printed, but it never opens a second dialog.
    if (e.errors.shown) return;
    e.errors.shown = true;
    // The cursor is shown before the modal dialog appears.
    request_cursor_show(e);
    apply_cursor_request(e);
    host::EditButton edit = host::EditButton::hidden;
    // Outside debug mode the edit button is hidden. In debug mode it is disabled when the report
    // carries no file.
    if (e.config.debug_mode) {
        edit = e.errors.reported_file.empty() ? host::EditButton::disabled
                                              : host::EditButton::enabled;
    }
    // The edit button opens the script in the editor and leaves the dialog open.
    while (e.host.error_dialog(e.errors.dialog_title, message, edit) ==
           host::ErrorDialogResult::edit_requested) {
        open_in_editor();
    }
}

void report(std::uint32_t number, bool fatal, bool with_position,
            std::initializer_list<FormatArg> args) {
    Engine& e = current_engine();
    // The position is reset on each report, so a report without one never keeps an older file and
    // line.
    e.errors.last_number = number;
    e.errors.reported_file.clear();
    e.errors.reported_line = 1;

    const std::string text = error_text(number);
    std::span<const FormatArg> arg_span(args.begin(), args.size());
    std::string format;
    std::string file;
    int line = 1;
    // The header is added only when the caller asked for it and a script command supplies a
    // position.
    if (with_position && current_script_position(e, file, line)) {
        // The header becomes part of the format, so a "%" in a file name must stay literal.
        const std::string escaped_file = escape_percent(file);
        const FormatArg header_args[] = {FormatArg(escaped_file), FormatArg(line)};
        // The header is formatted first with the file and line. The error text is appended, and
        // the combined string is cut to the buffer size minus one. That string becomes the format
        // for the caller's arguments.
        format = format_text(position_header_format(), header_args, report_buffer_size);
        format += text;
        cut_text(format, report_buffer_size - 1);
        e.errors.reported_file = file;
        e.errors.reported_line = line;
    } else {
        format = text;
    }

    e.quit_request = fatal;
    // fatal_reported stays set for the rest of the process, even after later non-fatal reports.
    if (fatal) e.errors.fatal_reported = true;

    e.errors.last_message = format_text(format, arg_span, report_buffer_size);
    if (e.errors.keep_reports) e.errors.reports.push_back({number, e.errors.last_message});
    // The terminal gets the text without the header, because print_report builds its own position
    // heading.
    print_report(e, number, format_text(text, arg_span, report_buffer_size), e.errors.reported_file,
                 e.errors.reported_line);
    // The dialog names the number too, so that a player can pass it on.
    std::string shown = e.errors.last_message;
    // The library notice is not an error, so it gets no number line.
    if (number != library_notice) shown += std::string(sjis(u8"\n\n[エラー番号]\n")) + std::to_string(number);
    show_error_dialog(e, shown);
}

}  // namespace

void report_error_at_v(std::uint32_t number, bool fatal, std::initializer_list<FormatArg> args) {
    report(number, fatal, true, args);
}

void report_error_v(std::uint32_t number, bool fatal, std::initializer_list<FormatArg> args) {
    report(number, fatal, false, args);
}

void report_warning_at(std::string_view utf8_text) {
    Engine& e = current_engine();
    std::string file;
    int line = 1;
    std::string heading = "warning";
    // The file name is converted from Shift-JIS to UTF-8 for the terminal. A warning leaves
    // ErrorState untouched.
    if (current_script_position(e, file, line)) heading += " in " + host::sjis_to_utf8(file) + " line " + std::to_string(line);
    e.host.tell_terminal(heading + ": " + std::string(utf8_text));
}

void message_box_v(std::string_view title, std::string_view format,
                   std::initializer_list<FormatArg> args) {
    Engine& e = current_engine();
    std::span<const FormatArg> arg_span(args.begin(), args.size());
    const std::string text = format_text(format, arg_span, report_buffer_size);
    e.host.message_box(title, text, host::MessageBoxButtons::ok);
}

}  // namespace nv
