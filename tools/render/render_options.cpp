#include "tools/render/render_options.h"

#include <optional>
#include <string_view>

const char kRenderUsage[] =
    "usage: fenwarth-render [--size WxH] [--seed N] [--pictures N] [--palette [--steps T]] OUTPUT.png\n"
    "Draws pictures 1 to N exactly as the saver's rendering thread does, without its pauses,\n"
    "and writes the drawing area as it stands after picture N.\n"
    "  --size WxH     drawing area in pixels, each side 1 to 16384 (default 640x480)\n"
    "  --seed N       what the rendering thread seeds its generator with, 0 to 4294967295\n"
    "                 (default: the current time); the seed used is printed on stderr\n"
    "  --pictures N   pictures to draw, 1 to 4294967295 (default 1)\n"
    "  --palette      palette mode: an indexed PNG of the palette entries drawn, with the\n"
    "                 212-entry logical palette\n"
    "  --steps T      with --palette: the palette as it shows after T cycling steps (default 0)\n"
    "  --help         show this text\n"
    "Exit status: 0 written, 1 the output could not be written, 2 bad arguments.\n";

namespace {

// Plain decimal digits only: no sign, no blanks, no base prefix.
std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t max)
{
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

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

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

ParseResult Failure(std::string message)
{
    ParseResult result;
    result.outcome = ParseOutcome::Error;
    result.error = std::move(message);
    return result;
}

}  // namespace

ParseResult ParseRenderOptions(const std::vector<std::string>& args)
{
    ParseResult result;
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
        if (name == "--help" || name == "-h" || name == "--palette") {
            if (inlineValue) return Failure("option " + Quoted(name) + " takes no value");
            if (name == "--palette") {
                options.paletteMode = true;
                continue;
            }
            result.outcome = ParseOutcome::Help;
            return result;
        }
        if (name != "--size" && name != "--seed" && name != "--pictures" && name != "--steps") {
            return Failure("unknown option " + Quoted(arg));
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
                return Failure("bad size " + Quoted(value) + ": want WxH, each side 1 to 16384");
            }
        } else if (name == "--seed") {
            const auto seed = ParseDecimal(value, kMaxSeed);
            if (!seed) return Failure("bad seed " + Quoted(value) + ": want a whole number from 0 to 4294967295");
            options.seed = static_cast<uint32_t>(*seed);
            options.hasSeed = true;
        } else if (name == "--pictures") {
            const auto pictures = ParseDecimal(value, kMaxPictures);
            if (!pictures || *pictures == 0) {
                return Failure("bad picture count " + Quoted(value) + ": want a whole number from 1 to 4294967295");
            }
            options.pictures = static_cast<uint32_t>(*pictures);
        } else {
            const auto steps = ParseDecimal(value, kMaxSteps);
            if (!steps) return Failure("bad step count " + Quoted(value) + ": want a whole number from 0 upward");
            options.steps = *steps;
            hasSteps = true;
        }
    }

    if (hasSteps && !options.paletteMode) return Failure("option '--steps' needs --palette");
    if (!hasOutput) return Failure("no output path given (see --help)");
    return result;
}
