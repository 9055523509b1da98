#include "engine/error_report.h"

#include "devtools/editor_jump.h"
#include "engine/engine.h"
#include "engine/error_texts.h"
#include "host/host.h"
#include "script/script_position.h"

namespace nv {

std::string error_text(std::uint32_t number) {
    const Engine& e = current_engine();
    const ErrorTextEntry* found = nullptr;
    for (const ErrorTextEntry& entry : e.errors.table) {
        if (entry.number == number) {
            found = &entry;
            break;
        }
    }
    if (auto fixed = fixed_error_text(number)) return std::string(*fixed);
    if (found != nullptr) return found->text;
    return std::string(fallback_error_text());
}

namespace {

void show_error_dialog(Engine& e, const std::string& message) {
    if (e.errors.shown) return;
    e.errors.shown = true;
    request_cursor_show(e);
    apply_cursor_request(e);
    host::EditButton edit = host::EditButton::hidden;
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
    e.errors.last_number = number;
    e.errors.reported_file.clear();
    e.errors.reported_line = 1;

    std::string text = error_text(number);
    std::string format;
    std::string file;
    int line = 1;
    if (with_position && current_script_position(e, file, line)) {
        // The header becomes part of the format, so a "%" in a file name must stay literal.
        const std::string escaped_file = escape_percent(file);
        const FormatArg header_args[] = {FormatArg(escaped_file), FormatArg(line)};
        format = format_text(position_header_format(), header_args, report_buffer_size);
        format += text;
        cut_text(format, report_buffer_size - 1);
        e.errors.reported_file = file;
        e.errors.reported_line = line;
    } else {
        format = std::move(text);
    }

    e.quit_request = fatal;
    if (fatal) e.errors.fatal_reported = true;

    std::span<const FormatArg> arg_span(args.begin(), args.size());
    e.errors.last_message = format_text(format, arg_span, report_buffer_size);
    if (e.errors.keep_reports) e.errors.reports.push_back({number, e.errors.last_message});
    show_error_dialog(e, e.errors.last_message);
}

}  // namespace

void report_error_at_v(std::uint32_t number, bool fatal, std::initializer_list<FormatArg> args) {
    report(number, fatal, true, args);
}

void report_error_v(std::uint32_t number, bool fatal, std::initializer_list<FormatArg> args) {
    report(number, fatal, false, args);
}

void message_box_v(std::string_view title, std::string_view format,
                   std::initializer_list<FormatArg> args) {
    Engine& e = current_engine();
    std::span<const FormatArg> arg_span(args.begin(), args.size());
    const std::string text = format_text(format, arg_span, report_buffer_size);
    e.host.message_box(title, text, host::MessageBoxButtons::ok);
}

}  // namespace nv
