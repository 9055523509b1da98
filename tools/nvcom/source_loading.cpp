// Reading a script: its encoding, its lines and the files it includes.
#include "tools/nvcom/compiler_state.h"

namespace nv::nvcom::detail {

namespace {

std::string over_size_limit() {
    return "it holds more than " + std::to_string(max_source_bytes >> 20) + " MiB, the most a source file may hold";
}

}  // namespace

void Compiler::load_script(const SourceFile& source, int number) {
    if (source.text.size() > max_source_bytes) {
        const SourcePos whole_file{keep_name(source.name), 0, 0, {}};
        fail(whole_file, "cannot read this file: " + over_size_limit());
    }
    Script& s = scripts_.emplace_back();
    s.number = number;
    s.name = source.name;
    std::vector<std::string> stack;
    expand(s, source.name, source.text, 0, 0, stack);
}

// Appends the lines of one file to s and replaces each include line, in place, with the lines of
// the included file, recursively. include_line is 0 for the script itself. Every line coming from
// an included file records the script line that included it. stack holds the files currently being
// expanded.
void Compiler::expand(Script& s, const std::string& file_name, const std::string& raw, int include_line,
                      int depth, std::vector<std::string>& stack) {
    const std::string* file = keep_name(file_name);
    stack.push_back(file_name);
    std::string text = raw;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);

    // "encoding sjis" (or shift_jis) as the first statement selects Shift-JIS for this file.
    std::size_t first = 0;
    // Finds the first line that is neither blank nor a `;` comment. Only that line may switch the
    // encoding, and the loop stops there either way.
    for (;;) {
        const std::size_t eol = text.find('\n', first);
        const std::string line = trim(text.substr(first, eol == std::string::npos ? eol : eol - first));
        if (line.empty() || line[0] == ';') {
            if (eol == std::string::npos) break;
            first = eol + 1;
            continue;
        }
        std::string lowered;
        // The comparison ignores case and any trailing `;` comment, so `Encoding SJIS ; old`
        // matches.
        for (char c : line.substr(0, line.find(';'))) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (trim(lowered) == "encoding sjis" || trim(lowered) == "encoding shift_jis") {
            // The directive line becomes blank (keeping the line count), then the whole file
            // is read as Shift-JIS.
            const std::size_t end = eol == std::string::npos ? text.size() : eol;
            // Only the directive's own bytes are blanked; a CR is kept, so a CRLF line stays CRLF.
            for (std::size_t k = first; k < end; ++k) {
                if (text[k] != '\r') text[k] = ' ';
            }
            text = host::sjis_to_utf8(text);
        }
        break;
    }

    int number = 0;
    std::size_t start = 0;
    // A final newline adds no extra empty line, because the loop stops when start reaches the end:
    // "a\nb\n" yields two lines.
    while (start < text.size()) {
        std::size_t eol = text.find('\n', start);
        if (eol == std::string::npos) eol = text.size();
        std::string content = text.substr(start, eol - start);
        if (!content.empty() && content.back() == '\r') content.pop_back();
        start = eol + 1;
        ++number;
        std::size_t bad = 0;
        // The column is the 1-based byte offset of the first bad byte, and the line text is left
        // out of the position.
        if (!valid_utf8(content, bad)) {
            Line l{content, file, number, include_line ? include_line : number};
            SourcePos p = pos_of(l);
            p.line_text = {};
            p.column = static_cast<int>(bad) + 1;
            fail(p, "this line is not valid UTF-8 (a Shift-JIS file starts with the line `encoding sjis`)");
        }
        const std::string stripped = trim(content);
        // The word include must be followed by a space, a tab or a quote, so a name such as
        // `include_x` is not taken for an include.
        if (stripped.rfind("include", 0) == 0 && stripped.size() > 7 &&
            (stripped[7] == ' ' || stripped[7] == '\t' || stripped[7] == '"')) {
            Line here{content, file, number, include_line ? include_line : number};
            const std::vector<Token> t = tokenize(pos_of(here));
            // The line may hold only the word, one string and the end token.
            if (t.size() != 3 || t[1].kind != Tok::string) fail(t[0].pos, "write: include \"file\"");
            std::string target;
            // The path is resolved against the folder of the including file, not against the
            // project root.
            if (!normalize_path(parent_folder(file_name) + t[1].text, target)) {
                fail(t[1].pos, "the included file lies outside the project folder");
            }
            if (depth >= max_include_depth) fail(t[1].pos, "includes are nested too deeply");
            // A file already on the stack means a cycle, as when a.nvs includes b.nvs and b.nvs
            // includes a.nvs. Including one file twice side by side is allowed, because each
            // finished file is popped.
            if (std::find(stack.begin(), stack.end(), target) != stack.end()) {
                fail(t[1].pos, "`" + target + "` includes itself");
            }
            // Nested files pass on the outermost include line, so every line of a chain of
            // includes maps to the one line of the script.
            expand(s, target, included_text(target, t[1].pos), include_line ? include_line : number, depth + 1,
                   stack);
            continue;
        }
        s.lines.push_back(Line{std::move(content), file, number, include_line ? include_line : number});
    }
    stack.pop_back();
}

// Each file is read once and kept in included_files_, and later includes reuse the stored text.
// The limits count every include, so a file included three times adds its bytes and lines three
// times. Lines are counted as newlines plus one.
const std::string& Compiler::included_text(const std::string& name, const SourcePos& include_pos) {
    auto it = included_files_.find(name);
    if (it == included_files_.end()) {
        std::optional<std::string> text;
        try {
            // Without a read_file callback, text stays empty and the include fails as unreadable.
            if (in_.read_file) text = in_.read_file(name);
        } catch (const UnreadableSource& e) {
            fail(include_pos, "cannot read the included file `" + name + "`: " + e.reason);
        }
        if (!text) fail(include_pos, "cannot read the included file `" + name + "`");
        if (text->size() > max_source_bytes) {
            fail(include_pos, "cannot read the included file `" + name + "`: " + over_size_limit());
        }
        it = included_files_.emplace(name, std::move(*text)).first;
    }
    const std::string& text = it->second;
    ++included_count_;
    included_bytes_ += text.size();
    included_lines_ += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    const std::string each_time = " in all (a file counts each time it is included)";
    if (included_count_ > max_included_files) {
        fail(include_pos, "more than " + std::to_string(max_included_files) + " files are included" + each_time);
    }
    if (included_bytes_ > max_included_bytes) {
        fail(include_pos, "the included files come to more than " + std::to_string(max_included_bytes >> 20) +
                              " MiB" + each_time);
    }
    if (included_lines_ > max_included_lines) {
        fail(include_pos, "the included files come to more than " + std::to_string(max_included_lines) +
                              " lines" + each_time);
    }
    return text;
}

}  // namespace nv::nvcom::detail
