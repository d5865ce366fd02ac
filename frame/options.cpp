/*
 * Turns the argument list and the daemon's window variable into SaverOptions, or into an error
 * line, a help request or a version request. ParseSaverOptions walks the arguments from left to
 * right, finds each in kOptions and runs its apply function, which writes into a Choices.
 * Combinations are judged only after the loop, so the order of conflicting options does not
 * matter, and the target is settled last. SaverUsage lists the same table, so a new row is both
 * parsed and shown in the help.
 */
#include "frame/options.h"

#include <optional>
#include <string_view>

#include "common/posix/clock.h"
#include "common/printable.h"
#include "fenwarth_version.h"

namespace {

// What the options decide between them before the target and the window
// system are chosen.
struct Choices {
    // apply functions write plain settings straight into options; the flags below are kept apart
    // because they mean something only once all the arguments are known.
    SaverOptions options;
    bool root = false;
    bool hasWindowId = false;
    bool wayland = false;  // -wayland or -background
    bool x11 = false;
};

// Needs at least one character after the x, so a bare "0x" does not count as prefixed.
bool HasHexPrefix(std::string_view text)
{
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Decimal, or hex after 0x; never 0 (None).
std::optional<uint32_t> ParseWindowId(std::string_view text, bool hexWithoutPrefix)
{
    // "0x1a" gives 26 either way. Without a prefix the flag decides: "10" is 10 as an option's
    // value, but 16 from the daemon's variable.
    const bool hex = hexWithoutPrefix || HasHexPrefix(text);
    const auto id = ParseDigits(HasHexPrefix(text) ? text.substr(2) : text, hex ? 16 : 10, kMaxWindowId);
    if (!id || *id == 0) return std::nullopt;
    return static_cast<uint32_t>(*id);
}

// Each option's effect: the error's line, or empty when the value is taken.
using Apply = std::string (*)(Choices& c, const std::string& value);

// A row with a value name makes the parser take the next argument as well; a row without one gets
// an empty string passed to apply.
struct SaverOption {
    const char* name;   // with one dash
    const char* value;  // its value's name in -help; null for an option without one
    std::string help;   // empty: accepted from a daemon's settings, listed together
    Apply apply;
};

// The empty string means accepted. A row such as -visual still names a value, so its argument is
// consumed rather than read as an option.
std::string Nothing(Choices&, const std::string&) { return {}; }

// Built at start-up, since the help texts are strings put together from the limits; code that runs
// in another static initialiser must not rely on it.
const SaverOption kOptions[] = {
    {"-root", nullptr, "X11: draw on the root window",
     [](Choices& c, const std::string&) { c.root = true; return std::string(); }},
    {"-window", nullptr, "draw in a window of its own (the default on X11)",
     [](Choices& c, const std::string&) {
         // Undoes an earlier -root, so the later of the two wins. It does not set aside a window
         // given by -window-id or by the daemon.
         c.root = false;
         c.options.windowAsked = true;
         return std::string();
     }},
    {"-window-id", "ID", "X11: draw in the window ID (decimal, or hex with 0x)",
     [](Choices& c, const std::string& value) {
         const auto id = ParseWindowId(value, false);
         if (!id) return "bad window id " + Quoted(value) + ": want a window number, decimal or 0x-hex";
         c.options.windowId = *id;
         c.hasWindowId = true;
         return std::string();
     }},
    {"-background", nullptr, "Wayland: draw under the windows on every output, taking no input",
     [](Choices& c, const std::string&) {
         c.options.background = true;
         c.wayland = true;
         return std::string();
     }},
    {"-seed", "N", "the first monitor's seed, " + NumberRange(0, kMaxSeed) + " (default: the clock mixed\n"
                   "                 with the window, screen and process); the seed used is printed on stderr",
     [](Choices& c, const std::string& value) {
         const auto seed = ParseDecimal(value, kMaxSeed);
         if (!seed) return "bad seed " + Quoted(value) + WantWholeNumber(0, kMaxSeed);
         c.options.seed = static_cast<uint32_t>(*seed);
         // Kept apart from the number because 0 is a seed one may ask for, and is also the field's
         // default.
         c.options.hasSeed = true;
         return std::string();
     }},
    {"-pace", "N", "pixels drawn a second, " + NumberRange(kMinPacePixelsPerSecond, kMaxPacePixelsPerSecond) +
                       " (default: " + std::to_string(kPacePixelsPerSecond) + ")",
     [](Choices& c, const std::string& value) {
         // The parser is given only the upper limit, so the lower one is tested here.
         const auto pace = ParseDecimal(value, kMaxPacePixelsPerSecond);
         if (!pace || *pace < kMinPacePixelsPerSecond) {
             return "bad pace " + Quoted(value) + WantWholeNumber(kMinPacePixelsPerSecond, kMaxPacePixelsPerSecond);
         }
         c.options.pacePixelsPerSecond = *pace;
         return std::string();
     }},
    {"-palette", nullptr, "palette mode on any display, its colours flowing (always on 8-bit ones)",
     [](Choices& c, const std::string&) { c.options.palette = true; return std::string(); }},
    {"-display", "D", "the X display (default: DISPLAY)",
     [](Choices& c, const std::string& value) {
         c.options.display = value;
         c.options.hasDisplay = true;
         return std::string();
     }},
    {"-wayland", nullptr, "use Wayland, whatever the environment says",
     [](Choices& c, const std::string&) { c.wayland = true; return std::string(); }},
    {"-x11", nullptr, "use X11, whatever the environment says",
     [](Choices& c, const std::string&) { c.x11 = true; return std::string(); }},
    // A daemon's settings add these on their own; none changes what is drawn
    // (the window's own visual is drawn in, and an 8-bit one always gets the
    // saver's colormap installed).
    {"-fps", nullptr, {}, &Nothing},
    {"-install", nullptr, {}, &Nothing},
    {"-no-install", nullptr, {}, &Nothing},
    {"-visual", "NAME", {}, &Nothing},
    {"-mono", nullptr, {}, &Nothing},
};

// Only whole names match, with no abbreviations. -help and -version have no row; the parser deals
// with them before it looks here.
const SaverOption* FindOption(std::string_view name)
{
    for (const SaverOption& option : kOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

SaverParse Failure(std::string message) { return ParseFailure<SaverOptions>(std::move(message)); }

SaverParse Outcome(ParseOutcome outcome)
{
    SaverParse result;
    result.outcome = outcome;
    return result;
}

}  // namespace

// The version is joined to its neighbours as adjacent literals, so FENWARTH_VERSION has to be a
// string literal.
std::string SaverVersion() { return std::string(kSaverName) + " " FENWARTH_VERSION "\n"; }

std::string SaverUsage()
{
    const std::string name = kSaverName;
    // As many spaces as the program's name has letters, so that the second usage line starts under
    // the first one's options.
    const std::string indent(name.size(), ' ');
    std::string text = "usage: " + name + " [-root | -window | -window-id ID | -background] [-seed N] [-pace N]\n"
                       "       " + indent + " [-palette] [-display D] [-wayland | -x11]\n"
                       "       " + name + " -help | -version\n"
                       "Draws Fenwarth's pictures of a charge field, each unrolling in a spiral from the\n"
                       "centre, a picture of its own on every monitor; flowing colours on 8-bit displays\n"
                       "and with -palette.\n";
    std::string accepted;
    for (const SaverOption& option : kOptions) {
        // This name is the option's, with its value's name, and hides the program's name inside
        // the loop.
        const std::string name = std::string(option.name) + (option.value ? std::string(" ") + option.value : "");
        if (option.help.empty()) {
            accepted += " " + name;
            continue;
        }
        // Pads the name to 15 characters, so the help texts line up after the two leading spaces:
        // "-window-id ID" has 13 and gets 2 spaces. A name of 15 or more still gets one. Help that
        // runs over a line, as for -seed, has to carry its own indent.
        text += "  " + name + std::string(name.size() < 15 ? 15 - name.size() : 1, ' ') + option.help + "\n";
    }
    text += "  -help          show this text\n"
            "  -version       show the name and version\n"
            "Accepted from a daemon's settings and ignored:" + accepted + ".\n"
            "Every option is also taken with two dashes. Wayland is used when WAYLAND_DISPLAY\n"
            "is set and no X11 target (-root, -window-id, -display, XSCREENSAVER_WINDOW) is\n"
            "asked for; there it covers every output until a key, a button, a touch or a\n"
            "pointer move ends it. A screen-saver daemon's window in XSCREENSAVER_WINDOW (hex)\n"
            "is used unless -window-id is given. SIGTERM, SIGINT or SIGHUP end it by that same\n"
            "signal once it has cleaned up; the window's destruction ends it with status 0.\n"
            "Exit status: 0 ended, 1 no display, compositor, window, usable visual or memory\n"
            "for any monitor, or the display went away, 2 bad arguments.\n";
    return text;
}

SaverParse ParseSaverOptions(const std::vector<std::string>& args, const char* screensaverWindow)
{
    Choices c;
    for (size_t i = 0; i < args.size(); ++i) {
        // arg stays as typed for the messages, while name is the form looked up: "--root" becomes
        // "-root", but "---root" becomes "--root" and matches nothing.
        const std::string& arg = args[i];
        // One dash or two, the same option.
        const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(1) : arg;
        // Returns at once, so later arguments and conflicts between earlier ones go unseen: "-x11
        // -wayland -help" shows the help, while an unknown argument before -help is still an
        // error.
        if (name == "-help") return Outcome(ParseOutcome::Help);
        if (name == "-version") return Outcome(ParseOutcome::Version);
        const SaverOption* option = FindOption(name);
        if (option == nullptr) return Failure("unknown argument " + Quoted(arg) + " (see -help)");
        std::string value;
        if (option->value != nullptr) {
            if (i + 1 == args.size()) return Failure("option " + Quoted(arg) + " needs a value");
            // Steps over the value whatever it looks like: "-display -root" sets the display to
            // "-root" and does not choose the root window.
            value = args[++i];
        }
        std::string error = option->apply(c, value);
        if (!error.empty()) return Failure(std::move(error));
    }

    SaverOptions& options = c.options;
    // Both options set c.wayland, so the message names -background whenever it was given, even
    // beside -wayland.
    const std::string waylandName = options.background ? "-background" : "-wayland";
    if (c.wayland && c.x11) return Failure(Quoted(waylandName) + " is for Wayland: not with '-x11'");
    // Only targets from the command line conflict with Wayland. A daemon's window in the
    // environment is passed over instead, since the user may not have set it.
    if (c.wayland && (c.root || c.hasWindowId || options.hasDisplay)) {
        return Failure(Quoted(waylandName) + " is for Wayland: not with -root, -window-id or -display");
    }
    if (options.background && options.windowAsked) return Failure("'-background' and '-window' together");
    options.windowSystem = c.wayland ? WindowSystemAsked::Wayland
                           : c.x11   ? WindowSystemAsked::X11
                                     : WindowSystemAsked::Either;
    // A daemon's window in the environment is an X11 target unless Wayland is asked for.
    const bool daemonWindow = !c.wayland && screensaverWindow != nullptr && screensaverWindow[0] != '\0';
    options.x11Target = c.root || c.hasWindowId || options.hasDisplay || daemonWindow;

    // With -window-id the variable is never parsed, so a malformed one causes no error here.
    if (c.hasWindowId) {
        options.target = SaverTarget::GivenWindow;
    } else if (daemonWindow) {
        // A bad value fails even when -root was given; the parser does not fall back to another
        // target.
        const auto id = ParseWindowId(screensaverWindow, true);
        if (!id) return Failure("bad XSCREENSAVER_WINDOW " + Quoted(screensaverWindow) + ": want a window number in hex");
        options.windowId = *id;
        options.target = SaverTarget::GivenWindow;
    } else if (c.root) {
        options.target = SaverTarget::Root;
    }
    SaverParse result;
    // options refers to the local c, so it may be moved from here, but nothing after this may read
    // it.
    result.options = std::move(options);
    return result;
}
