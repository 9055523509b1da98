#include "engine/error_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "engine/error_texts.h"
#include "host/encoding.h"
#include "support/test_engine.h"

namespace nv {
namespace {

class ErrorReportTest : public ::testing::Test {
protected:
    Engine& e() { return engine.engine(); }
    test::TestEngine engine;
};

TEST_F(ErrorReportTest, TextLookupPrecedence) {
    e().errors.table = {
        {104060, "project's own 104060"},
        {200000, "first"},
        {200000, "second"},
    };
    // Fixed texts win over the table; the table is searched in file order; the rest falls back.
    EXPECT_EQ(error_text(104060), host::utf8_to_sjis("[%s]ファイルが\n存在しません。"));
    EXPECT_EQ(error_text(200000), "first");
    EXPECT_EQ(error_text(300000), fallback_error_text());
    EXPECT_EQ(host::sjis_to_utf8(fallback_error_text()),
              "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。");
}

TEST_F(ErrorReportTest, OnlyTheFirstReportIsShownButEveryOneSetsTheQuitRequest) {
    test::StderrCapture captured;
    report_error(104060, false, "a.png");
    EXPECT_FALSE(e().quit_request);
    report_error(104060, true, "b.png");
    EXPECT_TRUE(e().quit_request);
    EXPECT_TRUE(e().errors.fatal_reported);
    EXPECT_EQ(engine.host().error_dialogs_shown(), 1);
    EXPECT_EQ(e().errors.last_message, host::utf8_to_sjis("[b.png]ファイルが\n存在しません。"));
    // Every report reaches the terminal, with its number.
    const std::string printed = captured.text();
    EXPECT_NE(printed.find("error 104060:\n[a.png]ファイルが"), std::string::npos) << printed;
    EXPECT_NE(printed.find("error 104060:\n[b.png]ファイルが"), std::string::npos) << printed;

    // A report that is not fatal clears a pending quit request.
    report_error(104060, false, "c.png");
    EXPECT_FALSE(e().quit_request);
}

// Beside the game's own Japanese text the terminal gets a short English line, unless the user
// reads Japanese.
TEST_F(ErrorReportTest, TerminalAddsAnEnglishLineOutsideAJapaneseLocale) {
    const char* saved = std::getenv("LC_ALL");
    const std::string saved_value = saved != nullptr ? saved : "";
    for (const auto& [locale, english] : {std::pair{"C.UTF-8", true}, std::pair{"ja_JP.UTF-8", false}}) {
        ::setenv("LC_ALL", locale, 1);
        test::StderrCapture captured;
        report_error(104060, false, "a.png");
        EXPECT_EQ(captured.text().find("(file not found)") != std::string::npos, english) << locale;
    }
    if (saved != nullptr) ::setenv("LC_ALL", saved_value.c_str(), 1);
    else ::unsetenv("LC_ALL");
}

TEST_F(ErrorReportTest, LongReportsAreCutInsideTheBufferWithoutSplittingACharacter) {
    e().errors.shown = true;
    e().errors.table = {{200001, "%s"}};
    // 0x82 0xA0 is one two-byte character; 1023 bytes of text would end in half of one.
    std::string name = "x";
    for (int i = 0; i < 700; ++i) name += "\x82\xA0";
    report_error(200001, false, name);
    EXPECT_EQ(e().errors.last_message.size(), 1023u);
    EXPECT_EQ(e().errors.last_message.substr(0, 3), "x\x82\xA0");
    EXPECT_EQ(static_cast<unsigned char>(e().errors.last_message.back()), 0xA0);
}

TEST_F(ErrorReportTest, FormatsFromDataReadOnlyTheArgumentsGiven) {
    e().errors.shown = true;
    // A project text asking for more arguments than the caller gives, and unknown conversions.
    e().errors.table = {{200002, "%s|%d|%n|%s|%5d|%%|%x"}};
    report_error(200002, false, "name", 42);
    EXPECT_EQ(e().errors.last_message, "name|42||||%|");
    report_error_plain(200002, false);
    EXPECT_EQ(e().errors.last_message, "|||||%|");
}

TEST_F(ErrorReportTest, FormatArgumentsTable) {
    struct Case {
        const char* format;
        std::vector<FormatArg> args;
        const char* expected;
    };
    const Case cases[] = {
        {"X=%d, Y=%d", {FormatArg(800), FormatArg(450)}, "X=800, Y=450"},
        {"%5d|%-3d|%03d", {FormatArg(7), FormatArg(8), FormatArg(9)}, "    7|8  |009"},
        {"%u %x %X", {FormatArg(-1), FormatArg(255), FormatArg(255)}, "18446744073709551615 ff FF"},
        {"%ld %lld %I64d", {FormatArg(1), FormatArg(2), FormatArg(3)}, "1 2 3"},
        {"%.2f", {FormatArg(1.005)}, "1.00"},
        {"%c%c", {FormatArg('o'), FormatArg('k')}, "ok"},
        {"100%", {}, "100"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_text(c.format, c.args, report_buffer_size), c.expected) << c.format;
    }
}

}  // namespace
}  // namespace nv
