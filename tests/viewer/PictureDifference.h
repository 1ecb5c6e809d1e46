// How far two pictures of the same size differ: the largest difference of any channel of any
// pixel, and where it is.
#pragma once

#include <QImage>
#include <QPoint>
#include <algorithm>
#include <cstdlib>

namespace stashwick::test {

struct Difference {
    int levels = 0;
    QPoint at;
};

inline Difference largestDifference(const QImage &first, const QImage &second)
{
    Difference largest;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QRgb a = first.pixel(x, y);
            const QRgb b = second.pixel(x, y);
            const int levels =
                std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            if (levels > largest.levels)
                largest = {levels, QPoint(x, y)};
        }
    }
    return largest;
}

} // namespace stashwick::test
