// What an author reads on the terminal: a missing picture or sound named with the script line,
// and an error that names the array element and the array's size.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"
#include "support/test_engine.h"

namespace nv {
namespace {

using test::quoted;
using test::run_program;

TEST(TerminalReports, MissingFilesAreNamedAndSubscriptErrorsNameTheElement) {
    const std::string game = test::make_temp_folder("terminal-reports");
    run_program("printf '%s' " +
                quoted("global int table[4, 3], i = 7\n"
                       "*SYSTEM_START\n"
                       "layer_create \"bg\", file=\"cg/nowhere\", order=1\n"
                       "sound_set \"bgm\", file=\"bgm/nowhere\"\n"
                       "table[1, i] = 1\n"
                       "end_engine\n") +
                " > " + quoted(game + "main.nvs"));
    const auto r = run_program("LC_ALL=C " + quoted(NERIVO_EXE) + " --headless " + quoted(game));
    EXPECT_EQ(r.status, 1) << r.output;
    const std::string expected[] = {
        "warning in main.nvs line 3: picture \"cg/nowhere\" not found",
        "warning in main.nvs line 4: sound \"bgm/nowhere\" not found",
        "error 107010 in main.nvs line 5:\n配列の添字が範囲外です。\n\ntable[1, 7]\n(配列の大きさ 4, 3)\n  (array subscript out of range)",
    };
    for (const std::string& line : expected) EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
}

}  // namespace
}  // namespace nv
