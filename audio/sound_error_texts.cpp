// The texts of the message box the sound thread shows before it ends the engine.
#include <initializer_list>

#include "audio/sound_system.h"
#include "engine/error_texts.h"

namespace nv {

namespace {

// Lets one message serve several error numbers; the lookup compares against each listed number in
// turn.
struct ErrorGroup {
    std::initializer_list<int> numbers;
    const char8_t* text;
};

// Searched in order, so a number listed in two groups gets the first group's text. Every text
// except the one for 1045 holds a %d that the caller fills with the error number.
const ErrorGroup error_groups[] = {
    {{1, 310, 330, 410, 430, 1010}, u8"エラー番号：%d\n\nサウンドバッファがありませんでした。"},
    {{110, 120, 440}, u8"エラー番号：%d\n\nサウンド再生エラーです。"},
    {{320, 340, 420}, u8"エラー番号：%d\n\nサウンド再生位置取得エラーです。"},
    {{1020}, u8"エラー番号：%d\n\nファイルが開けませんでした。"},
    {{1030}, u8"エラー番号：%d\n\noggファイルとして正しく認識できませんでした。"},
    {{1040}, u8"エラー番号：%d\n\nシークできないoggファイルでした。"},
    {{1045}, u8"複数曲連結OGGには対応していません。"},
    {{1050}, u8"エラー番号：%d\n\noggファイルの詳細を取得できませんでした。"},
    {{1060, 1080}, u8"エラー番号：%d\n\nDirectSoundバッファエラーです。"},
    {{1070, 1090}, u8"エラー番号：%d\n\nDirectSoundバッファが確保できませんでした。"},
    {{1120}, u8"エラー番号：%d\n\nDirectSoundバッファ作成エラーです。"},
    {{2010, 3010}, u8"エラー番号：%d\n\noggファイルを正しく開けませんでした。"},
    {{2020, 3020}, u8"エラー番号：%d\n\noggファイルをシークできませんでした。"},
    {{3030}, u8"エラー番号：%d\n\nサウンドバッファに書き込みできませんでした。"},
    {{3040}, u8"エラー番号：%d\n\nサウンドバッファをロックできませんでした。"},
    {{3050}, u8"エラー番号：%d\n\nサウンドバッファをアンロックできませんでした。"},
    {{90001, 90002}, u8"エラー番号：%d\n\noggデコードエラーです。"},
};

// The fallback for any number that appears in no group.
constexpr const char8_t* internal_error_text =
    u8"エラー番号：%d\n\nサウンド関係で内部エラーが発生しました。処理を停止します。\n\n"
    u8"このエラーが発生した場合、宜しければエラー番号と一緒に\nシステム制作者までご報告いただけますと非常に助かります。";

}  // namespace

// Scans the groups in order and returns the first text that lists the number. For example, 440
// matches the second group. The text comes back through sjis with its %d still unfilled.
std::string sound_error_text(int number) {
    for (const ErrorGroup& group : error_groups) {
        for (int n : group.numbers) {
            if (n == number) return std::string(sjis(group.text));
        }
    }
    // Unlisted numbers, including 0 and negative values, get the internal-error text.
    return std::string(sjis(internal_error_text));
}

}  // namespace nv
