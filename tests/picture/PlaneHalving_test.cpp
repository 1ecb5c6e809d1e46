#include "viewer/picture/PlaneHalving.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace stashwick;

namespace {

// The rounded mean of the samples the halved sample at (x, y) stands for: two by two, or fewer
// at an odd side's end.
int meanOfBlock(const std::vector<uint8_t> &plane, int stride, QSize size, int x, int y)
{
    int sum = 0;
    int count = 0;
    for (int row = 2 * y; row < std::min(2 * y + 2, size.height()); ++row) {
        for (int column = 2 * x; column < std::min(2 * x + 2, size.width()); ++column) {
            sum += plane[size_t(row) * stride + column];
            ++count;
        }
    }
    return (sum + count / 2) / count;
}

} // namespace

// Every sample of the halved plane is the mean of its block, through the vector code and the
// samples after it, at every side's end; and nothing is written past the rows' ends.
TEST(PlaneHalving, EachSampleIsTheMeanOfItsBlock)
{
    constexpr uint8_t kUntouched = 0xa5;
    std::mt19937 random(7);
    for (const QSize size : {QSize(1, 1), QSize(2, 2), QSize(3, 5), QSize(31, 2), QSize(32, 4), QSize(33, 3),
                             QSize(64, 6), QSize(67, 9), QSize(960, 7)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const int stride = size.width() + 13;
        std::vector<uint8_t> plane(size_t(stride) * size.height());
        for (uint8_t &sample : plane)
            sample = uint8_t(random());
        const QSize half = halvedSize(size);
        const int halfStride = half.width() + 5;
        std::vector<uint8_t> halved(size_t(halfStride) * half.height(), kUntouched);
        halvePlane({plane.data(), stride, size}, halved.data(), halfStride);
        for (int y = 0; y < half.height(); ++y) {
            for (int x = 0; x < half.width(); ++x)
                ASSERT_EQ(halved[size_t(y) * halfStride + x], meanOfBlock(plane, stride, size, x, y)) << x << "," << y;
            for (int x = half.width(); x < halfStride; ++x)
                ASSERT_EQ(halved[size_t(y) * halfStride + x], kUntouched) << "written past row " << y;
        }
    }
}
