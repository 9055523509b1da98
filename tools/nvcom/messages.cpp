// Message lines: text, values and the end of the message.
#include "tools/nvcom/compiler_state.h"

namespace nv::nvcom::detail {

void Compiler::compile_message(Script& s, const Line& line) {
    const std::string_view text = line.text;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (text[i] == '>') {
        ++i;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    }
    SourcePos base = pos_of(line);
    // Positions are asked for from left to right, so one counter serves the whole line.
    ColumnCounter columns(text);
    const auto column_at = [&](std::size_t byte) { return columns.column_of(byte); };
    std::string segment;       // UTF-8 text waiting to be emitted
    std::size_t segment_start = i;
    bool continues = false;
    const auto flush = [&] {
        if (segment.empty()) return;
        SourcePos p = base;
        p.column = column_at(segment_start);
        std::size_t bad = 0;
        std::optional<std::string> bytes = codec_.to_sjis(segment, bad);
        if (!bytes) {
            // Point at the offending character: find it in the line from the segment start.
            p.column += static_cast<int>(std::count_if(segment.begin(), segment.begin() + static_cast<std::ptrdiff_t>(bad),
                                                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
            to_sjis(segment.substr(bad), p);
        }
        ArgOut a;
        a.type = 3;
        a.expression.assign(bytes->begin(), bytes->end());
        add(opcode::message_text, {std::move(a)}, line);
        segment.clear();
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == ';') break;
        if (c == '\\') {
            // A backslash at the end of the text (before blanks or a comment) continues the
            // message on the next line; before any other character it escapes that character.
            std::size_t rest = i + 1;
            while (rest < text.size() && std::string_view(" \t\r\n").find(text[rest]) != std::string_view::npos) ++rest;
            if (rest == text.size() || (text[rest] == ';' && (text[i + 1] == ' ' || text[i + 1] == '\t'))) {
                continues = true;
                break;
            }
            if (segment.empty()) segment_start = i;
            segment += text[i + 1];
            i += 2;
            continue;
        }
        if (c == '{') {
            flush();
            const std::size_t close = text.find('}', i);
            if (close == std::string_view::npos) {
                SourcePos p = base;
                p.column = column_at(i);
                fail(p, "`{` without its closing `}` (write `\\{` for the character)");
            }
            std::vector<Token> t = tokenize(base, columns, i + 1, close);
            std::size_t k = 0;
            if (t[0].kind == Tok::end) {
                SourcePos p = base;
                p.column = column_at(i);
                fail(p, "an empty `{}` in a message");
            }
            ExprPtr e = expression(s, t, k);
            if (t[k].kind != Tok::end) fail(t[k].pos, "unexpected `" + t[k].text + "` in a message value");
            add(opcode::message_value, {value_arg(0, *e)}, line);
            i = close + 1;
            segment_start = i;
            continue;
        }
        if (segment.empty()) segment_start = i;
        segment += c;
        ++i;
    }
    while (!segment.empty() && (segment.back() == ' ' || segment.back() == '\t')) segment.pop_back();
    flush();
    message_open_ = continues;
    if (!continues) end_message(line);
}

void Compiler::end_message(const Line& line) {
    {
        // The message position: the message's number in this script, then the script number.
        ArgOut position;
        position.fixed = true;
        ++message_count_;
        position.id = static_cast<int>(message_count_ & 0xFF);
        position.length = static_cast<std::uint32_t>(script_number_);
        ArgOut& p = position;
        p.type = static_cast<std::uint8_t>(message_count_ >> 16);
        p.op = static_cast<std::uint8_t>(message_count_ >> 24);
        add(opcode::message_end, {std::move(position)}, line);
        // The descriptor's unused byte carries bits 8..15 of the message number.
        body_->descriptors.back().unused = static_cast<std::uint8_t>(message_count_ >> 8);
    }
}

}  // namespace nv::nvcom::detail
