// The box reduction used by the image-processing command's integer-factor filter.
#include "graphics/frame_scaling.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/worker_pool.h"


namespace nv {
namespace {

TEST(BoxReduction, AveragesEachBlockOfAllFourChannels) {
    CgBuffer from;
    ASSERT_EQ(from.pixels.size(), 0u);
    from.width = 5;  // the fifth column and third row are left over
    from.height = 3;
    from.pixels.assign(4 * 5 * 4 + 4, 0);
    const std::uint8_t values[] = {1, 2, 10, 20, 99, 3, 5, 30, 41, 99, 99, 99, 99, 99, 99};
    for (int i = 0; i < 15; ++i) std::memset(from.pixels.data() + 4 * i, values[i], 4);
    std::vector<std::uint8_t> out(8, 0xEE);
    ASSERT_EQ(reduce_by_box(nullptr, from, 2, out.data(), 8), 0);
    // (1 + 2 + 3 + 5) / 4 = 2 and (10 + 20 + 30 + 41) / 4 = 25, rounded down
    EXPECT_EQ(out, (std::vector<std::uint8_t>{2, 2, 2, 2, 25, 25, 25, 25}));
    EXPECT_EQ(reduce_by_box(nullptr, from, 0, out.data(), 4), -1);
    EXPECT_EQ(reduce_by_box(nullptr, from, 4, out.data(), 4), -1);  // nothing left at 5 / 4 x 3 / 4
}

}  // namespace
}  // namespace nv
