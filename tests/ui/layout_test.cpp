#include <gtest/gtest.h>

#include "ui/layout.h"

namespace zemla::test {
namespace {

TEST(LayoutTest, TwipsBecomePixelsAtEachDpi) {
    struct Case {
        TwipsRect twips;
        int dpi;
        PixelRect pixels;
    };
    const Case cases[] = {
        {{6825, 4905, 0, 0}, 96, {455, 327, 0, 0}},
        {{2520, 1680, 255, 255}, 96, {168, 112, 17, 17}},
        {{2520, 1680, 255, 255}, 120, {210, 140, 21, 21}},
        {{2520, 1680, 255, 255}, 144, {252, 168, 26, 26}},
        {{-240, -240, 7335, 1335}, 96, {-16, -16, 489, 89}},
        {{-120, -360, 2490, 5295}, 144, {-12, -36, 249, 530}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToPixels(c.twips, c.dpi), c.pixels) << c.twips.left << "," << c.twips.top << " @" << c.dpi;
    }
    // Neighbours stay flush: the right edge of one is the left of the next.
    const PixelRect a = ToPixels({0, 0, 1155, 420}, 120);
    const PixelRect b = ToPixels({1155, 0, 1155, 420}, 120);
    EXPECT_EQ(a.left + a.width, b.left);
}

}  // namespace
}  // namespace zemla::test
