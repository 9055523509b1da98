/*
 * Builds the list of installed font families from the host rasteriser and resolves face names
 * against it. A name is matched first against family names, then against aliases, then against
 * installed equivalents of the standard Japanese faces, tried in order. text_state builds the list
 * on first use. Rebuilding resets every slot's style and points each slot at the first standard
 * face found, since slot face indices refer into the list.
 */
#include "text/font_list.h"

#include "engine/engine.h"
#include "engine/error_texts.h"

namespace nv {

namespace {

// The faces every slot starts with, in order of preference.
std::array<std::u8string_view, 5> standard_faces() {
    return {u8"ＭＳ ゴシック", u8"標準ゴシック", u8"ＭＳ Ｐゴシック", u8"ＭＳ 明朝", u8"標準明朝"};
}

// Installed families standing in for the Japanese faces that games name but that only the
// original system ships.
struct Equivalent {
    std::u8string_view name;
    // Families tried in order; an empty string fills an unused place and is skipped.
    std::array<std::string_view, 3> families;
};

constexpr Equivalent equivalents[] = {
    {u8"ＭＳ ゴシック", {"IPAGothic", "Noto Sans Mono CJK JP", "Noto Sans CJK JP"}},
    {u8"標準ゴシック", {"IPAGothic", "Noto Sans Mono CJK JP", "Noto Sans CJK JP"}},
    {u8"ＭＳ Ｐゴシック", {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP"}},
    {u8"ＭＳ 明朝", {"IPAMincho", "Noto Serif CJK JP", ""}},
    {u8"標準明朝", {"IPAMincho", "Noto Serif CJK JP", ""}},
    {u8"ＭＳ Ｐ明朝", {"IPAPMincho", "IPAMincho", "Noto Serif CJK JP"}},
};

// Names are checked across the whole list before any alias is, so an exact name wins over an
// earlier family's alias; returns -1 when nothing matches.
int find_listed(const TextState& t, std::string_view name) {
    for (std::size_t i = 0; i < t.fonts.size(); ++i) {
        if (t.fonts[i].name == name) return static_cast<int>(i);
    }
    for (std::size_t i = 0; i < t.fonts.size(); ++i) {
        for (const std::string& alias : t.fonts[i].aliases) {
            if (alias == name) return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

void build_font_list(Engine& e) {
    TextState& t = e.text;
    // The rasteriser is created once and kept across rebuilds.
    if (t.rasteriser == nullptr) t.rasteriser = host::make_system_font_rasteriser();
    t.fonts.clear();
    for (host::FontFamily& f : t.rasteriser->families()) {
        FontEntry entry;
        entry.name = std::move(f.name);
        entry.aliases = std::move(f.aliases);
        entry.non_japanese = f.japanese ? 0 : 1;
        entry.pitch_flag = f.fixed_pitch ? pitch::fixed : pitch::proportional;
        t.fonts.push_back(std::move(entry));
    }
    int default_face = 0;  // the first listed family when none of the standard faces exists
    for (std::u8string_view name : standard_faces()) {
        // Standard names go through sjis first, the form in which find_face compares names.
        const int found = find_face(t, sjis(name));
        if (found >= 0) {
            default_face = found;
            break;
        }
    }
    for (FontSlot& slot : t.slots) {
        slot.reset_style();
        slot.face = default_face;
    }
    t.current_slot = 0;
    t.fonts_built = true;
}

TextState& text_state(Engine& e) {
    if (!e.text.fonts_built) build_font_list(e);
    return e.text;
}

int find_face(const TextState& t, std::string_view name) {
    const int listed = find_listed(t, name);
    if (listed >= 0) return listed;
    for (const Equivalent& q : equivalents) {
        // An equivalent row applies only when the requested name matches its name after sjis
        // conversion.
        if (sjis(q.name) != name) continue;
        for (std::string_view family : q.families) {
            if (family.empty()) continue;
            const int found = find_listed(t, family);
            if (found >= 0) return found;
        }
    }
    return -1;
}

bool set_face_by_name(TextState& t, std::string_view name) {
    const int found = find_face(t, name);
    if (found < 0) return false;
    t.current().face = found;
    return true;
}

void set_face_by_index(TextState& t, int index) {
    // An index outside the list leaves the face unchanged.
    if (index >= 0 && index < static_cast<int>(t.fonts.size())) t.current().face = index;
}

std::uint8_t current_pitch_flag(const TextState& t) {
    const int face = t.slots[static_cast<std::size_t>(t.current_slot)].face;
    // A face index outside the list reports proportional pitch.
    if (face < 0 || face >= static_cast<int>(t.fonts.size())) return pitch::proportional;
    return t.fonts[static_cast<std::size_t>(face)].pitch_flag;
}

}  // namespace nv
