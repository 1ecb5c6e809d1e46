#include "viewer/picture/PlaneStretching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace stashwick;

namespace {

// The sample at `x`, `y` of `plane` drawn at `to` with a bilinear filter in floating point,
// centre on centre, places outside the outer samples' centres taking those samples.
double bilinear(const std::vector<uint8_t> &plane, int stride, QSize from, QSize to, int x, int y)
{
    const auto place = [](int index, int fromSide, int toSide) {
        return std::clamp((index + 0.5) * fromSide / toSide - 0.5, 0.0, fromSide - 1.0);
    };
    const double px = place(x, from.width(), to.width());
    const double py = place(y, from.height(), to.height());
    const int x0 = int(px);
    const int y0 = int(py);
    const int x1 = std::min(x0 + 1, from.width() - 1);
    const int y1 = std::min(y0 + 1, from.height() - 1);
    const auto at = [&](int column, int row) { return double(plane[size_t(row) * stride + column]); };
    const double fx = px - x0;
    const double fy = py - y0;
    return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
}

struct StretchCase {
    QSize from;
    QSize to;
};

} // namespace

// Every sample of the stretched plane is near an exact bilinear filter's, through
// the vector code and the samples after it, at every side's end; nothing is read past the
// plane's last row nor written past a row's end.
TEST(PlaneStretching, FollowsABilinearFilter)
{
    constexpr uint8_t kUntouched = 0xa5;
    const StretchCase cases[] = {
        {{1, 1}, {7, 3}},         {{2, 2}, {3, 2}},         {{5, 3}, {17, 9}},        {{16, 4}, {31, 5}},
        {{33, 3}, {33, 8}},       {{40, 2}, {79, 2}},       {{427, 240}, {480, 270}}, {{854, 480}, {960, 540}},
        {{360, 640}, {405, 720}}, {{100, 100}, {250, 101}},
    };
    std::mt19937 random(11);
    for (const auto &[from, to] : cases) {
        SCOPED_TRACE(testing::Message() << from.width() << "x" << from.height() << " to " << to.width() << "x"
                                        << to.height());
        ASSERT_TRUE(stretches(from, to));
        const int stride = from.width() + 3;
        // Sized to end where the last row does, so that a read past it is caught by the sanitizer.
        std::vector<uint8_t> plane(size_t(stride) * (from.height() - 1) + from.width());
        for (uint8_t &sample : plane)
            sample = uint8_t(random());
        const int toStride = to.width() + 5;
        std::vector<uint8_t> stretched(size_t(toStride) * to.height(), kUntouched);
        PlaneStretch stretch;
        stretch.prepare(from, to);
        stretch.stretch({plane.data(), stride, from}, stretched.data(), toStride);
        // Places are taken to a 128th of a sample each way and rounded after each pass: between
        // neighbours 255 apart, as random samples may be, that is at most five steps off; a
        // sample taken from the wrong place is tens off.
        for (int y = 0; y < to.height(); ++y) {
            for (int x = 0; x < to.width(); ++x)
                ASSERT_NEAR(stretched[size_t(y) * toStride + x], bilinear(plane, stride, from, to, x, y), 5.0)
                    << x << "," << y;
            for (int x = to.width(); x < toStride; ++x)
                ASSERT_EQ(stretched[size_t(y) * toStride + x], kUntouched) << "written past row " << y;
        }
    }
}

// A flat plane stays flat and a plane's outer samples stay where they are, whatever the size.
TEST(PlaneStretching, KeepsFlatPlanesAndCorners)
{
    for (const auto &[from, to] : {StretchCase{{9, 7}, {23, 19}}, StretchCase{{854, 480}, {960, 540}}}) {
        std::vector<uint8_t> plane(size_t(from.width()) * from.height(), 200);
        plane.front() = 10;
        plane.back() = 250;
        std::vector<uint8_t> stretched(size_t(to.width()) * to.height());
        PlaneStretch stretch;
        stretch.prepare(from, to);
        stretch.stretch({plane.data(), from.width(), from}, stretched.data(), to.width());
        EXPECT_EQ(stretched.front(), 10);
        EXPECT_EQ(stretched.back(), 250);
        EXPECT_EQ(stretched[stretched.size() / 2], 200);
    }
}

// A plane kept at its size, as a subsampled chroma plane is where the frame grows by a sample,
// comes out sample for sample.
TEST(PlaneStretching, CopiesAPlaneKeptAtItsSize)
{
    const QSize size(37, 5);
    std::vector<uint8_t> plane(size_t(size.width()) * size.height());
    std::mt19937 random(3);
    for (uint8_t &sample : plane)
        sample = uint8_t(random());
    std::vector<uint8_t> copied(plane.size());
    PlaneStretch stretch;
    stretch.prepare(size, size);
    stretch.stretch({plane.data(), size.width(), size}, copied.data(), size.width());
    EXPECT_EQ(copied, plane);
}
