// fenwarth's command line, for X11 and Wayland alike: the targets, seeds,
// paces and displays it takes, and the errors that name their argument.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frame/options.h"

namespace {

std::string Describe(const SaverOptions& o)
{
    return "target " + std::to_string(static_cast<int>(o.target)) + " window " + std::to_string(o.windowId) +
           " seed " + (o.hasSeed ? std::to_string(o.seed) : "-") + " display " + (o.hasDisplay ? o.display : "-") +
           " pace " + std::to_string(o.pacePixelsPerSecond) + (o.palette ? " palette" : "");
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
        uint64_t pace = kPacePixelsPerSecond;
        bool palette = false;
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
        {{"-pace", "1"}, nullptr, Own, 0, nullptr, nullptr, 1},
        {{"--pace", "17179869184", "-palette"}, nullptr, Own, 0, nullptr, nullptr, kMaxPacePixelsPerSecond, true},
        {{"--palette", "-root"}, nullptr, Root, 0, nullptr, nullptr, kPacePixelsPerSecond, true},
        // What a daemon's settings add changes nothing; -visual takes its value.
        {{"-fps", "-install", "-no-install", "-visual", "TrueColor", "-mono", "-root"}, nullptr, Root, 0, nullptr,
         nullptr},
        {{"--visual", "-root", "--no-install"}, nullptr, Own, 0, nullptr, nullptr},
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
        want.pacePixelsPerSecond = c.pace;
        want.palette = c.palette;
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
        const char* named;  // in the error line; null: no error
    } cases[] = {
        {{"-help"}, nullptr, ParseOutcome::Help, nullptr},
        {{"--help", "-bogus"}, nullptr, ParseOutcome::Help, nullptr},
        {{"-version"}, nullptr, ParseOutcome::Version, nullptr},
        {{"--version", "-bogus"}, nullptr, ParseOutcome::Version, nullptr},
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
        {{"-pace", "0"}, nullptr, ParseOutcome::Error, "'0': want a whole number from 1 to 17179869184"},
        {{"-pace", "17179869185"}, nullptr, ParseOutcome::Error, "'17179869185'"},
        {{"-pace", "1e6"}, nullptr, ParseOutcome::Error, "'1e6'"},
        {{"-pace"}, nullptr, ParseOutcome::Error, "'-pace' needs a value"},
        {{"-visual"}, nullptr, ParseOutcome::Error, "'-visual' needs a value"},
        {{"-palette", "on"}, nullptr, ParseOutcome::Error, "'on'"},
        // Control bytes from outside are escaped, so the error stays one line.
        {{"-seed", "1\n2"}, nullptr, ParseOutcome::Error, "'1\\n2'"},
        {{"-x\x1b[31m\r"}, nullptr, ParseOutcome::Error, "'-x\\x1b[31m\\x0d'"},
        {{"-root"}, "0x60\n0002", ParseOutcome::Error, "XSCREENSAVER_WINDOW '0x60\\n0002'"},
    };
    for (const auto& c : cases) {
        const SaverParse parsed = ParseSaverOptions(c.args, c.screensaverWindow);
        EXPECT_EQ(parsed.outcome, c.outcome) << c.args[0] << ": error " << parsed.error;
        if (c.named == nullptr) {
            EXPECT_EQ(parsed.error, "") << c.args[0];
            continue;
        }
        EXPECT_NE(parsed.error.find(c.named), std::string::npos)
            << c.args[0] << ": got error " << parsed.error << ", want it to name " << c.named;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << "one line: " << parsed.error;
    }
}
