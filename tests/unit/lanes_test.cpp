// The two-lane maths and potential against the scalar ones, bit for bit, on
// every lane: the arguments the field uses, each lane taking a path of its own
// beside the other (small, reduced once, twice or three times, tiny, huge, not
// finite), and pictures' pixels in the pairs the spiral makes and in others.
// Run on the host (SSE2's lanes) and, built for the page's SIMD module, in
// node (WebAssembly's); where the build has no lanes only the pictures' colours
// are checked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "common/thread_random.h"
#include "field/charge.h"
#include "field/picture_loop.h"
#include "field/spiral_scan.h"
#include "maths_arguments.h"

#if FENWARTH_HAS_LANES

namespace {

// The same value: the same bits, or NaN for NaN (whose bits no engine fixes).
bool Same(double got, double want)
{
    if (std::isnan(want)) return std::isnan(got);
    return __builtin_bit_cast(uint64_t, got) == __builtin_bit_cast(uint64_t, want);
}

std::string Bits(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

using Lanes = F64x2 (*)(F64x2);
using Scalar = double (*)(double);

Lanes LanesOf(Scalar function)
{
    if (function == Scalar{&Sine}) return &Sine;
    if (function == Scalar{&Cosine}) return &Cosine;
    return &Arctangent;
}

// Checks f on the pair (first, second); counts and reports a difference.
void CheckPair(const char* name, Scalar scalar, double first, double second, int64_t& wrong)
{
    const F64x2 got = LanesOf(scalar)(F64x2{first, second});
    const double arguments[] = {first, second};
    for (int lane = 0; lane < 2; ++lane) {
        const double want = scalar(arguments[lane]);
        if (!Same(got[lane], want) && ++wrong <= 5) {
            ADD_FAILURE() << name << " of (" << Bits(first) << ", " << Bits(second) << "), lane " << lane << ": got "
                          << Bits(got[lane]) << ", expected " << Bits(want);
        }
    }
}

// Arguments on both sides of every bound where a lane's path changes, and
// near multiples of pi/2, where the reduction takes its second and third parts.
std::vector<double> EdgeArguments()
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::vector<double> edges = {
        0.0, 0x1p-1074, 0x1p-30, 0x1p-27, 0.3, 0x1.921fb54442d18p-1, 0.78125, 0.4375, 0.6875, 1.0, 1.1875,
        2.4375, 1.5, 0x1p66, 1e300, kInf, std::numeric_limits<double>::quiet_NaN(),
    };
    const size_t bounds = edges.size();
    for (size_t i = 0; i < bounds; ++i) {
        edges.push_back(std::nextafter(edges[i], 0.0));
        edges.push_back(std::nextafter(edges[i], kInf));
    }
    for (int n = 1; n <= 2000; n += 37) edges.push_back(n * kHalfPi);
    edges.push_back(0x1.6a09e667f3bcdp+19 * kHalfPi);
    const size_t positive = edges.size();
    for (size_t i = 0; i < positive; ++i) edges.push_back(-edges[i]);
    return edges;
}

// Many arguments in the bands where a bound is read from the high word only,
// and arguments from n pi/2 by 2^-10 to 2^-60 of themselves, across both
// bounds of the reduction's cancellation.
std::vector<double> BandArguments()
{
    std::vector<double> band;
    for (double bound : {0x1p-27, 0.3, 0x1.921fb54442d18p-1, 0.78125, 0.4375, 0.6875, 1.1875, 2.4375, 0x1p66}) {
        for (int i = 0; i < 512; ++i) {
            band.push_back(bound * (1.0 + i * 0x1p-41));
            band.push_back(-bound * (1.0 - i * 0x1p-41));
        }
    }
    for (int n = 1; n <= 3000; n += 7) {
        for (int m = 10; m <= 60; ++m) {
            const double x = n * kHalfPi;
            band.push_back(x + std::ldexp(x, -m));
            band.push_back(x - std::ldexp(x, -m));
        }
    }
    return band;
}

}  // namespace

TEST(TwoLaneMaths, EachLaneHasTheScalarBitsOverTheFieldsArguments)
{
    const std::vector<ArgumentSet> sets = FieldArguments();
    for (size_t k = 0; k < sets.size(); ++k) {
        const ArgumentSet& set = sets[k];
        // Neighbours, as a picture's pairs are, and each beside an argument of
        // another set, whose path differs more often.
        const std::vector<double>& other = sets[(k + 3) % sets.size()].arguments;
        int64_t wrong = 0;
        for (size_t i = 0; i + 1 < set.arguments.size(); i += 2) {
            CheckPair(set.name, set.function, set.arguments[i], set.arguments[i + 1], wrong);
            CheckPair(set.name, set.function, other[other.size() - 1 - i], set.arguments[i], wrong);
        }
        EXPECT_EQ(wrong, 0) << set.name;
    }
}

TEST(TwoLaneMaths, EachLaneTakesItsOwnPathBesideTheOther)
{
    const std::vector<double> edges = EdgeArguments();
    for (Scalar function : {Scalar{&Sine}, Scalar{&Cosine}, Scalar{&Arctangent}}) {
        const char* name = function == Scalar{&Sine} ? "Sine" : function == Scalar{&Cosine} ? "Cosine" : "Arctangent";
        int64_t wrong = 0;
        for (double first : edges) {
            for (double second : edges) CheckPair(name, function, first, second, wrong);
        }
        const std::vector<double> band = BandArguments();
        for (size_t i = 0; i < band.size(); ++i) {
            CheckPair(name, function, band[i], band[(i + 1) % band.size()], wrong);
            CheckPair(name, function, band[i], edges[i % edges.size()], wrong);
        }
        EXPECT_EQ(wrong, 0) << name;
    }
}

TEST(TwoLanePotential, EachPixelHasTheScalarPotential)
{
    // Pictures of every kind, and the pixels where a term is special: a
    // charge's own pixel, its column (dx = 0), its row, one pixel off.
    const Rect area{0, 0, 97, 61};
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        ThreadRandom::seed(seed);
        const ChargeSet set = DrawChargeSet(area);
        int64_t wrong = 0;
        auto check = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
            const F64x2 got = EvaluatePotentials(set, F64x2{static_cast<double>(x0), static_cast<double>(x1)},
                                                 F64x2{static_cast<double>(y0), static_cast<double>(y1)});
            const int32_t xs[] = {x0, x1};
            const int32_t ys[] = {y0, y1};
            for (int lane = 0; lane < 2; ++lane) {
                const double want = EvaluatePotential(set, xs[lane], ys[lane]);
                if (!Same(got[lane], want) && ++wrong <= 5) {
                    ADD_FAILURE() << "seed " << seed << ", pixels (" << x0 << ", " << y0 << ") and (" << x1 << ", "
                                  << y1 << "), lane " << lane << ": got " << Bits(got[lane]) << ", expected "
                                  << Bits(want);
                }
            }
        };
        for (int32_t y = area.top; y < area.bottom; ++y) {
            for (int32_t x = area.left; x < area.right; ++x) {
                check(x, y, x + 1, y);
                check(x, y, x, y + 1);
                check(x, y, area.right - 1 - x, area.bottom - 1 - y);
            }
        }
        for (int32_t i = 0; i < set.count; ++i) {
            const Charge& c = set.charges[i];
            for (int32_t d = -2; d <= 2; ++d) {
                check(c.x, c.y, c.x + d, c.y);
                check(c.x + d, c.y + 1, c.x, c.y);
                check(c.x, c.y + d, c.x - 1, c.y - d);
            }
        }
        EXPECT_EQ(wrong, 0) << "seed " << seed;
    }
}

#endif

// What the pictures take when they pair pixels.
TEST(TwoLanePotential, PictureColoursAreEachPixelsPictureColour)
{
    const Rect area{0, 0, 40, 30};
    PaletteTable table{};
    for (const bool palette : {false, true}) {
        PictureLoopState loop;
        ThreadRandom::seed(palette ? 77 : 76);
        for (int picture = 0; picture < 12; ++picture) {
            PreparePicture(loop, PictureSettings{area, palette, &table});
            std::vector<Point> order;
            SpiralScan(area, SpiralCentre(area), [&](int32_t x, int32_t y) {
                order.push_back(Point{x, y});
                return true;
            });
            int64_t wrong = 0;
            for (size_t i = 0; i + 1 < order.size(); ++i) {
                uint32_t colours[2];
                PictureColours(loop, palette, order[i], order[i + 1], colours);
                for (size_t j = 0; j < 2; ++j) {
                    const Point& p = order[i + j];
                    const uint32_t want = PictureColour(loop, palette, p.x, p.y);
                    if (colours[j] != want && ++wrong <= 5) {
                        ADD_FAILURE() << (palette ? "palette" : "true colour") << " picture " << picture << " at ("
                                      << p.x << ", " << p.y << "): got " << std::hex << colours[j] << ", expected "
                                      << want;
                    }
                }
            }
            EXPECT_EQ(wrong, 0) << (palette ? "palette" : "true colour") << " picture " << picture;
        }
    }
}
