// System variables that read the engine and the machine, read by a game run as a player runs it.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/test_engine.h"

namespace nv {
namespace {

using test::dumped_integer;
using test::quoted;
using test::run_program;

TEST(SystemVariablesRun, ThreadCountLastKeyMemoryAndTheAbsentFlashControl) {
    // The game folder path already ends in a separator, since file names are appended straight
    // onto it.
    const std::string game = test::make_temp_folder("system-variables");
    // printf '%s' writes the script unchanged into main.nvs, so nothing in it is taken as a printf
    // format.
    run_program("printf '%s' " +
                quoted("global int threads_before, threads_after, key, total, load, free, flash\n"
                       "*SYSTEM_START\n"
                       "threads_before = thread_count\n"
                       "thread_start \"a\", *idle\n"
                       "thread_start \"b\", *idle\n"
                       "threads_after = thread_count\n"
                       "total = memory_total\n"
                       "load = memory_load\n"
                       "free = memory_free\n"
                       "flash = 7\n"
                       "flash_query playing=1, dest=flash\n"
                       "wait 5\n"
                       "key = last_key\n"
                       "end_engine\n"
                       "*idle\nwait 100\nreturn\n") +
                " > " + quoted(game + "main.nvs"));
    // The input file presses F5 at 2, before the script reads last_key after its wait 5.
    run_program("printf 'at 2 key F5\\n' > " + quoted(game + "input.txt"));
    // The player runs headless with the scripted input and dumps every global to state.json when
    // the game ends.
    const auto r = run_program(quoted(NERIVO_EXE) + " --headless --input " + quoted(game + "input.txt") + " --dump " +
                               quoted(game + "state.json") + " " + quoted(game));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string dump = test::file_text(game + "state.json");
    EXPECT_EQ(dumped_integer(dump, "threads_before"), 1) << "SYSTEM";
    // Each idle thread sits in a 100-unit wait, so both are still alive and the count is 1 + 2.
    EXPECT_EQ(dumped_integer(dump, "threads_after"), 3);
    EXPECT_EQ(dumped_integer(dump, "key"), 0x74) << "F5";
    EXPECT_GT(dumped_integer(dump, "total"), 0) << "the low 32 bits of the machine's memory";
    EXPECT_GE(dumped_integer(dump, "load"), 1);
    EXPECT_LE(dumped_integer(dump, "load"), 100);
    EXPECT_GT(dumped_integer(dump, "free"), 0);
    // flash is set to 7 first, so reading 0 shows that the query itself wrote its answer.
    EXPECT_EQ(dumped_integer(dump, "flash"), 0) << "no Flash control exists here";
}

}  // namespace
}  // namespace nv
