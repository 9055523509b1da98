// The corpus look-up that the decoder suites share: a missing suite skips its test, except when
// CI requires the corpus.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/corpus.h"

namespace nv::test {
namespace {

TEST(CorpusRequirement, MissingSuiteSkipsUnlessRequired) {
    // The variable is process-wide, so its value before the test is saved and put back at the end,
    // which keeps a CI setting for the tests that follow.
    const char* before = std::getenv("NERIVO_REQUIRE_CORPUS");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    struct Case {
        const char* value;  // null: unset
        bool fails;
    };
    // Unset and "0" must both skip; only the exact string "1" turns a missing suite into a
    // failure.
    for (const Case& c : {Case{nullptr, false}, Case{"0", false}, Case{"1", true}}) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value) ::setenv("NERIVO_REQUIRE_CORPUS", c.value, 1);
        else ::unsetenv("NERIVO_REQUIRE_CORPUS");
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            // The fake reporter collects the fatal failure or the skip in results instead of in
            // this test; its scope ends before the assertions, so they report normally.
            require_corpus("no-such-suite");
        }
        // Exactly one result, since FAIL returns from require_corpus before GTEST_SKIP is reached.
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results.GetTestPartResult(0).fatally_failed(), c.fails);
        EXPECT_EQ(results.GetTestPartResult(0).skipped(), !c.fails);
    }
    if (saved) ::setenv("NERIVO_REQUIRE_CORPUS", saved->c_str(), 1);
    else ::unsetenv("NERIVO_REQUIRE_CORPUS");
}

}  // namespace
}  // namespace nv::test
