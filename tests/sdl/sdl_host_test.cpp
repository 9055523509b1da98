#include <gtest/gtest.h>

TEST(SdlHost, Placeholder) { GTEST_SKIP() << "the SDL host arrives next"; }
