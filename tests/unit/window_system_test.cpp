// fenwarth's choice of window system from its command line and environment,
// the order it tries them in, and the options that only one window system takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/options.h"
#include "frame/window_system.h"

namespace {

std::string Joined(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
    return "[" + text + "]";
}

}  // namespace

TEST(ChooseWindowSystem, WaylandWhenACompositorIsNamedAndNoX11TargetIsAsked)
{
    constexpr auto X11 = WindowSystem::X11;
    constexpr auto Wayland = WindowSystem::Wayland;
    const struct {
        std::vector<std::string> args;
        const char* screensaverWindow;
        const char* waylandDisplay;
        WindowSystem want;
        bool fallsBack;  // to X11 when the compositor does not answer and DISPLAY names a server
    } cases[] = {
        {{}, nullptr, "wayland-1", Wayland, true},
        {{"-window"}, nullptr, "wayland-1", Wayland, true},
        {{"-seed", "5"}, nullptr, "wayland-1", Wayland, true},
        {{}, nullptr, nullptr, X11, true},
        {{}, nullptr, "", X11, true},
        {{"-root"}, nullptr, "wayland-1", X11, true},
        {{"-window-id", "0x400001"}, nullptr, "wayland-1", X11, true},
        {{"-display", ":1"}, nullptr, "wayland-1", X11, true},
        {{}, "0x400001", "wayland-1", X11, true},
        {{"-root", "-window"}, nullptr, "wayland-1", Wayland, true},  // the later -window undoes -root
        {{"-x11"}, nullptr, "wayland-1", X11, false},
        {{"--x11", "-window"}, nullptr, "wayland-1", X11, false},
        {{"-wayland"}, nullptr, nullptr, Wayland, false},
        {{"-wayland"}, "0x400001", "wayland-1", Wayland, false},  // the daemon's window is X11's
        {{"-background"}, nullptr, nullptr, Wayland, false},
        {{"--background", "-seed", "1"}, nullptr, "wayland-1", Wayland, false},
    };
    for (const auto& c : cases) {
        const SaverParse parsed = ParseSaverOptions(c.args, c.screensaverWindow);
        ASSERT_EQ(parsed.outcome, ParseOutcome::Run) << Joined(c.args) << ": " << parsed.error;
        EXPECT_EQ(ChooseWindowSystem(parsed.options, c.waylandDisplay), c.want)
            << Joined(c.args) << " XSCREENSAVER_WINDOW " << (c.screensaverWindow ? c.screensaverWindow : "unset")
            << " WAYLAND_DISPLAY " << (c.waylandDisplay ? c.waylandDisplay : "unset");
        // Without DISPLAY there is nothing to fall back on.
        for (const char* x11Display : {":0", "", static_cast<const char*>(nullptr)}) {
            const WindowSystemTries tries = WindowSystemsToTry(parsed.options, c.waylandDisplay, x11Display);
            const bool fallsBack = c.want == Wayland && c.fallsBack && x11Display != nullptr && x11Display[0] != '\0';
            ASSERT_EQ(tries.count, fallsBack ? 2 : 1)
                << Joined(c.args) << " DISPLAY " << (x11Display ? x11Display : "unset");
            EXPECT_EQ(tries.systems[0], c.want) << Joined(c.args);
            if (fallsBack) {
                EXPECT_EQ(tries.systems[1], X11) << Joined(c.args);
            }
        }
    }
}

TEST(ParseSaverOptions, WaylandsOptionsAndTheirShapes)
{
    const SaverOptions background = ParseSaverOptions({"-background"}, nullptr).options;
    EXPECT_TRUE(background.background);
    EXPECT_FALSE(background.windowAsked);
    const SaverOptions window = ParseSaverOptions({"-wayland", "-window"}, nullptr).options;
    EXPECT_TRUE(window.windowAsked);
    EXPECT_FALSE(window.background);
    const SaverOptions saver = ParseSaverOptions({"-wayland"}, nullptr).options;
    EXPECT_FALSE(saver.windowAsked || saver.background);
}

TEST(ParseSaverOptions, OneWindowSystemsOptionsWithTheOthersAreErrors)
{
    const struct {
        std::vector<std::string> args;
        const char* named;  // in the error line
    } cases[] = {
        {{"-wayland", "-x11"}, "'-wayland'"},
        {{"-x11", "-background"}, "'-background'"},
        {{"-background", "-root"}, "'-background'"},
        {{"-wayland", "-window-id", "7"}, "'-wayland'"},
        {{"-display", ":0", "-wayland"}, "'-wayland'"},
        {{"-background", "-window"}, "'-window'"},
    };
    for (const auto& c : cases) {
        const SaverParse parsed = ParseSaverOptions(c.args, nullptr);
        EXPECT_EQ(parsed.outcome, ParseOutcome::Error) << Joined(c.args);
        EXPECT_NE(parsed.error.find(c.named), std::string::npos)
            << Joined(c.args) << ": got error " << parsed.error << ", want it to name " << c.named;
    }
}
