// When pointer motion ends the saver, in whole pixels (Win32's cursor) and in
// fractions of one (Wayland's surface coordinates).
#include <gtest/gtest.h>

#include "frame/pointer_travel.h"

TEST(PointerTravel, MoreThanFourPixelsAddedAcross)
{
    const struct {
        double dx, dy;
        bool ends;
    } cases[] = {
        {0, 0, false}, {4, 0, false}, {0, -4, false}, {3, 1, false}, {2.5, 1.5, false}, {-2, 2, false},
        {4.01, 0, true}, {3, 2, true}, {-3, -2, true}, {0, 5, true}, {-5, 0, true}, {2.5, -1.75, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PointerTravelEnds(100.0, 50.0, 100 + c.dx, 50 + c.dy), c.ends) << "moved by " << c.dx << ", " << c.dy;
        const long dx = static_cast<long>(c.dx);
        const long dy = static_cast<long>(c.dy);
        if (dx == c.dx && dy == c.dy) {
            EXPECT_EQ(PointerTravelEnds(100L, 50L, 100 + dx, 50 + dy), c.ends) << "moved by " << dx << ", " << dy
                                                                              << " whole pixels";
        }
    }
}
