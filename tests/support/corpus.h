// The public image test suites (PngSuite, BMP Suite, GIF files) kept beside the repository, at
// ../shared/corpus from its root. A clone elsewhere has none: the tests that read them skip,
// unless NERIVO_REQUIRE_CORPUS=1 (as CI sets it), when a missing suite fails the test instead,
// so that a moved or emptied corpus cannot pass unnoticed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace nv::test {

inline std::filesystem::path corpus_dir() { return std::filesystem::path(NERIVO_SOURCE_DIR) / ".." / "shared" / "corpus"; }

inline bool corpus_required() {
    const char* value = std::getenv("NERIVO_REQUIRE_CORPUS");
    return value != nullptr && std::string(value) == "1";
}

// Skips the running test when the suite folder `suite` is missing, or fails it when the corpus
// is required. Called from a fixture's SetUp, it keeps the test body from running either way.
inline void require_corpus(const std::string& suite) {
    const std::filesystem::path dir = corpus_dir() / suite;
    if (std::filesystem::is_directory(dir)) return;
    if (corpus_required()) FAIL() << dir.string() << " is missing and NERIVO_REQUIRE_CORPUS=1";
    GTEST_SKIP() << dir.string() << " not found";
}

}  // namespace nv::test
