// The X11 program's platform-free parts: its command line and the nearest colour
// of a TrueColor format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "field/x11/pixel_format.h"
#include "frame/options.h"

namespace {

std::string Describe(const SaverOptions& o)
{
    return "target " + std::to_string(static_cast<int>(o.target)) + " window " + std::to_string(o.windowId) +
           " seed " + (o.hasSeed ? std::to_string(o.seed) : "-") + " display " + (o.hasDisplay ? o.display : "-");
}

}  // namespace

TEST(ParseSaverOptions, TargetsSeedsAndDisplays)
{
    constexpr auto Own = SaverTarget::OwnWindow;
    constexpr auto Root = SaverTarget::Root;
    constexpr auto Given = SaverTarget::GivenWindow;
    const struct {
        std::vector<std::string> args;
        const char* screensaverWindow;
        SaverTarget target;
        uint32_t windowId;
        const char* seed;  // null: none given
        const char* display;
    } cases[] = {
        {{}, nullptr, Own, 0, nullptr, nullptr},
        {{"-window"}, nullptr, Own, 0, nullptr, nullptr},
        {{"-root"}, nullptr, Root, 0, nullptr, nullptr},
        {{"--root"}, nullptr, Root, 0, nullptr, nullptr},
        {{"-root", "-window"}, nullptr, Own, 0, nullptr, nullptr},
        {{"-window-id", "1234"}, nullptr, Given, 1234, nullptr, nullptr},
        {{"--window-id", "0x4a0001f"}, nullptr, Given, 0x4a0001f, nullptr, nullptr},
        {{"-window-id", "0X1FFFFFFF"}, nullptr, Given, 0x1FFFFFFF, nullptr, nullptr},
        // The daemon's variable is hex, with or without 0x, and beats -root; -window-id beats it.
        {{"--root"}, "0x600002", Given, 0x600002, nullptr, nullptr},
        {{}, "600002", Given, 0x600002, nullptr, nullptr},
        {{"-window-id", "77"}, "0x600002", Given, 77, nullptr, nullptr},
        {{"-root"}, "", Root, 0, nullptr, nullptr},
        {{"-seed", "0"}, nullptr, Own, 0, "0", nullptr},
        {{"--seed", "4294967295"}, nullptr, Own, 0, "4294967295", nullptr},
        {{"-display", ":3.0", "-root"}, nullptr, Root, 0, nullptr, ":3.0"},
    };
    for (const auto& c : cases) {
        const SaverParse parsed = ParseSaverOptions(c.args, c.screensaverWindow);
        SaverOptions want;
        want.target = c.target;
        want.windowId = c.windowId;
        want.hasSeed = c.seed != nullptr;
        want.seed = c.seed ? static_cast<uint32_t>(std::strtoul(c.seed, nullptr, 10)) : 0;
        want.hasDisplay = c.display != nullptr;
        want.display = c.display ? c.display : "";
        ASSERT_EQ(parsed.outcome, ParseOutcome::Run) << "args[0] " << (c.args.empty() ? "" : c.args[0])
                                                     << ": error " << parsed.error;
        EXPECT_EQ(Describe(parsed.options), Describe(want)) << "args[0] " << (c.args.empty() ? "" : c.args[0]);
    }
}

TEST(ParseSaverOptions, HelpAndErrorsNameTheirArgument)
{
    const struct {
        std::vector<std::string> args;
        const char* screensaverWindow;
        ParseOutcome outcome;
        const char* named;  // in the error line
    } cases[] = {
        {{"-help"}, nullptr, ParseOutcome::Help, ""},
        {{"--help", "-bogus"}, nullptr, ParseOutcome::Help, ""},
        {{"-bogus"}, nullptr, ParseOutcome::Error, "'-bogus'"},
        {{"---root"}, nullptr, ParseOutcome::Error, "'---root'"},
        {{"-h"}, nullptr, ParseOutcome::Error, "'-h'"},
        {{"picture.png"}, nullptr, ParseOutcome::Error, "'picture.png'"},
        {{"-seed"}, nullptr, ParseOutcome::Error, "'-seed' needs a value"},
        {{"-seed", "-1"}, nullptr, ParseOutcome::Error, "'-1'"},
        {{"-seed", "4294967296"}, nullptr, ParseOutcome::Error, "'4294967296'"},
        {{"-seed", "12x"}, nullptr, ParseOutcome::Error, "'12x'"},
        {{"-seed", ""}, nullptr, ParseOutcome::Error, "''"},
        {{"-window-id", "0"}, nullptr, ParseOutcome::Error, "'0'"},
        {{"-window-id", "0x"}, nullptr, ParseOutcome::Error, "'0x'"},
        {{"-window-id", "zz"}, nullptr, ParseOutcome::Error, "'zz'"},
        {{"-window-id", "0x20000000"}, nullptr, ParseOutcome::Error, "'0x20000000'"},
        {{"-window-id", "99999999999999999999"}, nullptr, ParseOutcome::Error, "'99999999999999999999'"},
        {{"-display"}, nullptr, ParseOutcome::Error, "'-display'"},
        {{"-root"}, "window", ParseOutcome::Error, "XSCREENSAVER_WINDOW 'window'"},
    };
    for (const auto& c : cases) {
        const SaverParse parsed = ParseSaverOptions(c.args, c.screensaverWindow);
        EXPECT_EQ(parsed.outcome, c.outcome) << c.args[0] << ": error " << parsed.error;
        EXPECT_NE(parsed.error.find(c.named), std::string::npos)
            << c.args[0] << ": got error " << parsed.error << ", want it to name " << c.named;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << "one line: " << parsed.error;
    }
}

TEST(MakePixelFormat, EachChannelGetsItsNearestLevel)
{
    const struct {
        uint32_t red, green, blue;
    } formats[] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xF800, 0x07E0, 0x001F}, {0x7C00, 0x03E0, 0x001F},
                   {0x0000FF, 0x00FF00, 0xFF0000}};
    for (const auto& f : formats) {
        const PixelFormat format = MakePixelFormat(f.red, f.green, f.blue);
        for (const uint32_t mask : {f.red, f.green, f.blue}) {
            const int shift = __builtin_ctz(mask);
            const uint32_t top = mask >> shift;
            for (uint32_t v = 0; v < 256; ++v) {
                // The channel alone lit at v, in every channel's place.
                const uint32_t colour = mask == f.red ? v : mask == f.green ? v << 8 : v << 16;
                const uint32_t level = (TrueColourPixel(format, colour) & mask) >> shift;
                ASSERT_EQ(TrueColourPixel(format, colour) & ~mask, 0u) << "mask " << mask << " value " << v;
                // No other level lies nearer to v / 255.
                const double want = v * static_cast<double>(top) / 255.0;
                for (uint32_t other = 0; other <= top; ++other) {
                    ASSERT_LE(std::abs(level - want), std::abs(other - want) + 1e-9)
                        << "mask " << mask << " value " << v << ": got level " << level << ", level " << other
                        << " is nearer";
                }
            }
        }
    }
}
