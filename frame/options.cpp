#include "frame/options.h"

#include <optional>
#include <string_view>

#include "common/posix/clock.h"

std::string SaverUsage()
{
    return "usage: fenwarth [-root | -window | -window-id ID | -background] [-seed N] [-display D]\n"
           "                [-wayland | -x11]\n"
           "Draws Fenwarth's pictures of a charge field, each unrolling in a spiral from the\n"
           "centre, a picture of its own on every monitor; flowing colours on 8-bit displays.\n"
           "  -root          X11: draw on the root window\n"
           "  -window        draw in a window of its own (the default on X11)\n"
           "  -window-id ID  X11: draw in the window ID (decimal, or hex with 0x)\n"
           "  -background    Wayland: draw under the windows on every output, taking no input\n"
           "  -seed N        the first monitor's seed, " + NumberRange(0, kMaxSeed) + " (default: the clock);\n"
           "                 the seed used is printed on stderr\n"
           "  -display D     the X display (default: DISPLAY)\n"
           "  -wayland, -x11 use that window system\n"
           "  -help          show this text\n"
           "Every option is also taken with two dashes. Wayland is used when WAYLAND_DISPLAY\n"
           "is set and no X11 target (-root, -window-id, -display, XSCREENSAVER_WINDOW) is\n"
           "asked for; there it covers every output until a key, a button, a touch or a\n"
           "pointer move ends it. A screen-saver daemon's window in XSCREENSAVER_WINDOW (hex)\n"
           "is used unless -window-id is given. SIGTERM, SIGINT, SIGHUP or the window's\n"
           "destruction end it.\n"
           "Exit status: 0 ended, 1 no display, compositor, window or usable visual,\n"
           "2 bad arguments.\n";
}

namespace {

bool HasHexPrefix(std::string_view text)
{
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Decimal, or hex after 0x; never 0 (None).
std::optional<uint32_t> ParseWindowId(std::string_view text, bool hexWithoutPrefix)
{
    const bool hex = hexWithoutPrefix || HasHexPrefix(text);
    const auto id = ParseDigits(HasHexPrefix(text) ? text.substr(2) : text, hex ? 16 : 10, kMaxWindowId);
    if (!id || *id == 0) return std::nullopt;
    return static_cast<uint32_t>(*id);
}

SaverParse Failure(std::string message) { return ParseFailure<SaverOptions>(std::move(message)); }

}  // namespace

SaverParse ParseSaverOptions(const std::vector<std::string>& args, const char* screensaverWindow)
{
    SaverParse result;
    SaverOptions& options = result.options;
    bool root = false;
    bool hasWindowId = false;
    bool wayland = false;  // -wayland or -background
    bool x11 = false;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // One dash or two, the same option.
        const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(1) : arg;
        if (name == "-help") {
            result.outcome = ParseOutcome::Help;
            return result;
        }
        if (name == "-root") {
            root = true;
            continue;
        }
        if (name == "-window") {
            root = false;
            options.windowAsked = true;
            continue;
        }
        if (name == "-background" || name == "-wayland" || name == "-x11") {
            if (name == "-background") options.background = true;
            if (name == "-x11") x11 = true;
            else wayland = true;
            continue;
        }
        if (name != "-window-id" && name != "-seed" && name != "-display") {
            return Failure("unknown argument " + Quoted(arg) + " (see -help)");
        }
        if (i + 1 == args.size()) return Failure("option " + Quoted(arg) + " needs a value");
        const std::string& value = args[++i];
        if (name == "-window-id") {
            const auto id = ParseWindowId(value, false);
            if (!id) return Failure("bad window id " + Quoted(value) + ": want a window number, decimal or 0x-hex");
            options.windowId = *id;
            hasWindowId = true;
        } else if (name == "-seed") {
            const auto seed = ParseDecimal(value, kMaxSeed);
            if (!seed) return Failure("bad seed " + Quoted(value) + WantWholeNumber(0, kMaxSeed));
            options.seed = static_cast<uint32_t>(*seed);
            options.hasSeed = true;
        } else {
            options.display = value;
            options.hasDisplay = true;
        }
    }

    const std::string waylandName = options.background ? "-background" : "-wayland";
    if (wayland && x11) return Failure(Quoted(waylandName) + " is for Wayland: not with '-x11'");
    if (wayland && (root || hasWindowId || options.hasDisplay)) {
        return Failure(Quoted(waylandName) + " is for Wayland: not with -root, -window-id or -display");
    }
    if (options.background && options.windowAsked) return Failure("'-background' and '-window' together");
    options.windowSystem = wayland ? WindowSystemAsked::Wayland
                           : x11   ? WindowSystemAsked::X11
                                   : WindowSystemAsked::Either;
    // A daemon's window in the environment is an X11 target unless Wayland is asked for.
    const bool daemonWindow = !wayland && screensaverWindow != nullptr && screensaverWindow[0] != '\0';
    options.x11Target = root || hasWindowId || options.hasDisplay || daemonWindow;

    if (hasWindowId) {
        options.target = SaverTarget::GivenWindow;
    } else if (daemonWindow) {
        const auto id = ParseWindowId(screensaverWindow, true);
        if (!id) {
            return Failure("bad XSCREENSAVER_WINDOW " + Quoted(screensaverWindow) + ": want a window number in hex");
        }
        options.windowId = *id;
        options.target = SaverTarget::GivenWindow;
    } else if (root) {
        options.target = SaverTarget::Root;
    }
    return result;
}
