/*
 * Keeps the engine's built-in texts as UTF-8 sources and hands them out as Shift-JIS through
 * sjis(), which converts each source once and caches the result for the life of the process.
 * fixed_error_text finds a number in the fixed list. fallback_error_text and
 * position_header_format go through the same cache.
 */
#include "engine/error_texts.h"

#include <map>
#include <mutex>

#include "host/encoding.h"

namespace nv {

namespace {

struct FixedText {
    std::uint32_t number;
    std::u8string_view text;
};

// The notice shown for error 100000 (the "/info" option, or a development folder without a
// compiler): the libraries this engine uses and the terms they are used under.
constexpr std::u8string_view library_notice =
    u8"このソフトウェアは以下のライブラリを使用しています。\n"
    u8"\n"
    u8"zlib (zlib License)\n"
    u8"  Copyright (C) Jean-loup Gailly and Mark Adler\n"
    u8"libpng (PNG Reference Library License)\n"
    u8"  Copyright (C) the PNG Reference Library Authors\n"
    u8"libjpeg-turbo (IJG License / Modified BSD License)\n"
    u8"  This software is based in part on the work of the Independent JPEG Group.\n"
    u8"Ogg Vorbis: libogg, libvorbis, libvorbisfile (BSD License)\n"
    u8"  Copyright (C) Xiph.Org Foundation\n"
    u8"SDL2 (zlib License)\n"
    u8"  Copyright (C) Sam Lantinga\n"
    u8"FreeType (FreeType License)\n"
    u8"  Portions of this software are copyright (C) The FreeType Project.\n"
    u8"Fontconfig (MIT License)\n"
    u8"  Copyright (C) Keith Packard and others\n"
    u8"FFmpeg (GNU Lesser General Public License 2.1 or later)\n"
    u8"  Copyright (C) the FFmpeg developers\n"
    u8"\n"
    u8"各ライブラリの著作権表示と使用許諾条件は、それぞれの配布物に含まれる\n"
    u8"ライセンス文書に従います。";

// The list is searched in order, and the first matching number wins.
constexpr FixedText fixed_texts[] = {
    {100000, library_notice},
    {100010, u8"メモリ不足です。"},
    {104010, u8"[%s]ファイルを\n読み込めませんでした。"},
    {104030, u8"メモリ不足のため[%s]ファイルを\n読み込めませんでした。"},
    {104060, u8"[%s]ファイルが\n存在しません。"},
    {104100, u8"パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"},
    {104110, u8"フォルダの数が多すぎます。"},
    {104111, u8"フォルダの階層が深すぎます。"},
    {104120, u8"パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"},
    {104130, u8"パックファイルを同時に扱えるのは %d 個までです。"},
    {104140, u8"パックファイル内に含まれるファイルが、合計 %d 個を超えました。"},
    {104150, u8"パックファイル内のファイル\n[%s]が\n重複しています。"},
    {106010, u8"メモリ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {900040, u8"[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {901040, u8"[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
    // Numbers of this engine's own: limits of the evaluator and a program counter that left
    // its script, both signs of a damaged compiled script.
    {900031, u8"[内部エラー]\n\n式の評価で上限を超えました。(%s)\nスクリプトが破損している可能性があります。"},
    {900032, u8"[内部エラー]\n\nスクリプトの範囲外の命令を実行しようとしました。\nスクリプトが破損している可能性があります。"},
};

}  // namespace

std::string_view sjis(std::u8string_view utf8) {
    static std::mutex lock;
    // The cache is keyed by the address of the source data, not its content. Callers must
    // therefore pass constant texts whose address never changes. std::map nodes do not move, so
    // each returned view stays valid after later inserts.
    static std::map<const char8_t*, std::string> cache;
    // The mutex serializes lookup and insertion across threads.
    std::lock_guard<std::mutex> guard(lock);
    auto it = cache.find(utf8.data());
    if (it == cache.end()) {
        std::string_view bytes(reinterpret_cast<const char*>(utf8.data()), utf8.size());
        it = cache.emplace(utf8.data(), host::utf8_to_sjis(bytes)).first;
    }
    return it->second;
}

std::optional<std::string_view> fixed_error_text(std::uint32_t number) {
    for (const FixedText& f : fixed_texts) {
        // Each fixed text is converted the first time its number is reported.
        if (f.number == number) return sjis(f.text);
    }
    return std::nullopt;
}

std::string_view fallback_error_text() {
    return sjis(u8"[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。");
}

std::string_view position_header_format() {
    return sjis(u8"[対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n");
}

}  // namespace nv
