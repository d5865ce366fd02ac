#pragma once
// The command line of fenwarth-render, parsed into plain options. Parsing only:
// nothing here draws, prints or touches a file.
#include <cstdint>
#include <string>
#include <vector>

#include "common/posix/arguments.h"
#include "field/drawing_areas.h"

// pixels; bounds the memory: about 1 GB for a still at 16384 x 16384, and 8.5 GB
// for a WebP animation at 16383 x 16383 (the encoder's work, kFramePixelsInHand)
constexpr int32_t kMaxSide = 16384;
constexpr int32_t kMaxWebpSide = 16383;  // pixels; the WebP format's own limit
constexpr uint64_t kMaxPictures = 0xFFFFFFFFu;
constexpr uint64_t kMaxSteps = UINT64_MAX;  // only the count mod 64 matters
constexpr uint64_t kMaxJobs = 1024;         // threads
constexpr uint64_t kMinFrames = 2;
constexpr uint64_t kMaxFrames = 100000;
constexpr uint32_t kFrameDelayMs = 40;         // ms; 25 frames a second: browsers honour it in GIF and WebP alike
constexpr uint32_t kLastUnrollDelayMs = 2000;  // ms; the finished picture, before the loop starts again

enum class OutputFormat { Png, Gif, Webp };
enum class Animation { None, Unroll, Flow };

struct RenderOptions {
    int32_t width = kDefaultAreaWidth;
    int32_t height = kDefaultAreaHeight;
    bool hasSeed = false;  // otherwise the caller seeds from the clock
    uint32_t seed = 0;
    uint32_t pictures = 1;
    bool paletteMode = false;
    uint64_t steps = 0;  // palette cycling steps, palette mode only
    int32_t jobs = 0;    // 0: every hardware thread
    Animation animation = Animation::None;
    int32_t frames = 0;  // of the animation
    bool quiet = false;  // no progress display
    OutputFormat format = OutputFormat::Png;
    std::string output;
};

using RenderParse = ParseResult<RenderOptions>;

// The text of --help.
std::string RenderUsage();
// The line of --version: "fenwarth-render VERSION".
std::string RenderVersion();

// args excludes the program name. Left to right; the first error, --help or --version decides.
RenderParse ParseRenderOptions(const std::vector<std::string>& args);
