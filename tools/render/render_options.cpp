#include "tools/render/render_options.h"

#include <optional>
#include <string_view>

#include "common/posix/clock.h"
#include "common/printable.h"
#include "fenwarth_version.h"
#include "palette/palette_table.h"

namespace {

std::string Number(uint64_t value) { return std::to_string(value); }

bool ParseSize(std::string_view text, RenderOptions& options)
{
    const size_t cross = text.find_first_of("xX");
    if (cross == std::string_view::npos) return false;
    const auto w = ParseDecimal(text.substr(0, cross), kMaxSide);
    const auto h = ParseDecimal(text.substr(cross + 1), kMaxSide);
    if (!w || !h || *w == 0 || *h == 0) return false;
    options.width = static_cast<int32_t>(*w);
    options.height = static_cast<int32_t>(*h);
    return true;
}

// The format its extension names, case aside; false for any other name.
bool FormatOf(const std::string& path, OutputFormat& format)
{
    // A trailing slash is left to the write to refuse.
    const std::string name = path.substr(0, path.find_last_not_of('/') + 1);
    const size_t dot = name.find_last_of("./");
    if (dot == std::string::npos || name[dot] != '.') return false;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (extension == "png") format = OutputFormat::Png;
    else if (extension == "gif") format = OutputFormat::Gif;
    else if (extension == "webp") format = OutputFormat::Webp;
    else return false;
    return true;
}

RenderParse Failure(std::string message) { return ParseFailure<RenderOptions>(std::move(message)); }

}  // namespace

std::string RenderUsage()
{
    const std::string frames = NumberRange(kMinFrames, kMaxFrames);
    return "usage: fenwarth-render [--size WxH] [--seed N] [--pictures N] [--palette [--steps T]]\n"
           "                       [--unroll F | --flow F] [--jobs N] [--quiet] OUTPUT.png|.gif|.webp\n"
           "       fenwarth-render --help | --version\n"
           "Draws pictures 1 to N exactly as the saver's rendering thread does, without its pauses,\n"
           "and writes the drawing area as it stands after picture N, or an animation of it.\n"
           "  --size WxH     drawing area in pixels, each side " + NumberRange(1, kMaxSide) + " (default " +
           Number(kDefaultAreaWidth) + "x" + Number(kDefaultAreaHeight) + "; WebP " + Number(kMaxWebpSide) + ")\n"
           "  --seed N       what the rendering thread seeds its generator with, " + NumberRange(0, kMaxSeed) + "\n"
           "                 (default: the current time); the seed used is printed on stderr\n"
           "  --pictures N   pictures to draw, " + NumberRange(1, kMaxPictures) + " (default 1)\n"
           "  --palette      palette mode: the palette entries drawn, with the " + Number(kLogicalEntries) +
           "-entry logical\n"
           "                 palette\n"
           "  --steps T      with --palette: the palette as it shows after T cycling steps (default 0)\n"
           "  --unroll F     an animation of F frames (" + frames + ") of picture N unrolling in its\n"
           "                 spiral over what the earlier pictures left; the last frame is the still\n"
           "  --flow F       with --palette: F frames (" + frames + ") of the finished picture, frame k\n"
           "                 with the palette after T + k cycling steps; 64 frames make a loop\n"
           "  --jobs N       threads that draw and compress, " + NumberRange(1, kMaxJobs) + " (default: one for each\n"
           "                 hardware thread); the output is the same for every N\n"
           "  --quiet        no progress display (it is shown only when stderr is a terminal)\n"
           "  --help         show this text\n"
           "  --version      show the name and version\n"
           "The output's extension picks the format: .png for a still; .gif for a palette-mode\n"
           "animation; .webp for an animation in either mode (lossless). Animations show each frame\n"
           "for " + Number(kFrameDelayMs) + " ms and hold the last --unroll frame for " +
           Number(kLastUnrollDelayMs / 1000) + " s, and repeat without end.\n"
           "Exit status: 0 written, 1 the output could not be written, 2 bad arguments.\n";
}

std::string RenderVersion() { return "fenwarth-render " FENWARTH_VERSION "\n"; }

RenderParse ParseRenderOptions(const std::vector<std::string>& args)
{
    RenderParse result;
    RenderOptions& options = result.options;
    bool hasOutput = false;
    bool hasSteps = false;
    bool optionsEnded = false;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-') {
            if (hasOutput) {
                return Failure("more than one output path: " + Quoted(options.output) + " and " + Quoted(arg));
            }
            if (arg.empty()) return Failure("empty output path");
            options.output = arg;
            hasOutput = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        // --name value or --name=value.
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const bool inlineValue = equals != std::string::npos;
        if (name == "--help" || name == "-h" || name == "--version" || name == "--palette" || name == "--quiet") {
            if (inlineValue) return Failure("option " + Quoted(name) + " takes no value");
            if (name == "--palette") {
                options.paletteMode = true;
                continue;
            }
            if (name == "--quiet") {
                options.quiet = true;
                continue;
            }
            result.outcome = name == "--version" ? ParseOutcome::Version : ParseOutcome::Help;
            return result;
        }
        if (name != "--size" && name != "--seed" && name != "--pictures" && name != "--steps" && name != "--jobs" &&
            name != "--unroll" && name != "--flow") {
            return Failure("unknown option " + Quoted(arg) + " (see --help)");
        }
        std::string value;
        if (inlineValue) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return Failure("option " + Quoted(name) + " needs a value");
        }

        if (name == "--size") {
            if (!ParseSize(value, options)) {
                return Failure("bad size " + Quoted(value) + ": want WxH, each side " + NumberRange(1, kMaxSide));
            }
        } else if (name == "--seed") {
            const auto seed = ParseDecimal(value, kMaxSeed);
            if (!seed) return Failure("bad seed " + Quoted(value) + WantWholeNumber(0, kMaxSeed));
            options.seed = static_cast<uint32_t>(*seed);
            options.hasSeed = true;
        } else if (name == "--pictures") {
            const auto pictures = ParseDecimal(value, kMaxPictures);
            if (!pictures || *pictures == 0) {
                return Failure("bad picture count " + Quoted(value) + WantWholeNumber(1, kMaxPictures));
            }
            options.pictures = static_cast<uint32_t>(*pictures);
        } else if (name == "--jobs") {
            const auto jobs = ParseDecimal(value, kMaxJobs);
            if (!jobs || *jobs == 0) {
                return Failure("bad job count " + Quoted(value) + WantWholeNumber(1, kMaxJobs));
            }
            options.jobs = static_cast<int32_t>(*jobs);
        } else if (name == "--unroll" || name == "--flow") {
            const Animation animation = name == "--unroll" ? Animation::Unroll : Animation::Flow;
            if (options.animation != Animation::None && options.animation != animation) {
                return Failure("options '--unroll' and '--flow' exclude each other");
            }
            const auto frames = ParseDecimal(value, kMaxFrames);
            if (!frames || *frames < kMinFrames) {
                return Failure("bad frame count " + Quoted(value) + " for " + Quoted(name) +
                               WantWholeNumber(kMinFrames, kMaxFrames));
            }
            options.animation = animation;
            options.frames = static_cast<int32_t>(*frames);
        } else {
            const auto steps = ParseDecimal(value, kMaxSteps);
            if (!steps) return Failure("bad step count " + Quoted(value) + ": want a whole number from 0 upward");
            options.steps = *steps;
            hasSteps = true;
        }
    }

    if (hasSteps && !options.paletteMode) return Failure("option '--steps' needs --palette");
    if (options.animation == Animation::Flow && !options.paletteMode) return Failure("option '--flow' needs --palette");
    if (!hasOutput) return Failure("no output path given (see --help)");
    if (!FormatOf(options.output, options.format)) {
        return Failure("output " + Quoted(options.output) +
                       " names no format: want .png for a still, .gif or .webp for an animation");
    }
    const bool animated = options.animation != Animation::None;
    if (animated && options.format == OutputFormat::Png) {
        return Failure("an animation cannot be written to " + Quoted(options.output) + ": want .gif or .webp");
    }
    if (!animated && options.format != OutputFormat::Png) {
        return Failure("a still cannot be written to " + Quoted(options.output) + ": want .png, or --unroll or --flow");
    }
    if (options.format == OutputFormat::Gif && !options.paletteMode) {
        return Failure("a true-colour animation cannot be written to " + Quoted(options.output) +
                       ": GIF holds " + Number(kDevicePaletteEntries) + " colours; want --palette or .webp");
    }
    if (options.format == OutputFormat::Webp && (options.width > kMaxWebpSide || options.height > kMaxWebpSide)) {
        return Failure("WebP holds at most " + Number(kMaxWebpSide) + " pixels a side, not " +
                       Number(options.width) + "x" + Number(options.height));
    }
    return result;
}
