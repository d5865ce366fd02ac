// fenwarth-render: draws on the host exactly what the saver's rendering thread
// would draw, by running the saver's own picture loop into memory, and writes the
// result as a PNG. It must never reimplement the drawing, sleep through the
// pauses, or leave a half-written file behind.
#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "tools/render/png_output.h"
#include "tools/render/render_options.h"
#include "tools/render/render_picture.h"

namespace {

constexpr int kExitWritten = 0;
constexpr int kExitCannotWrite = 1;
constexpr int kExitBadArguments = 2;

// Stands in for the tick count the saver would read: milliseconds, 32 bits.
uint32_t ClockSeed()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

int Fail(const std::string& message, int status)
{
    std::fprintf(stderr, "fenwarth-render: %s\n", message.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    const ParseResult parsed = ParseRenderOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.outcome == ParseOutcome::Help) {
        std::fputs(kRenderUsage, stdout);
        return kExitWritten;
    }
    if (parsed.outcome == ParseOutcome::Error) {
        return Fail(parsed.error, kExitBadArguments);
    }
    const RenderOptions& options = parsed.options;

    std::string error;
    if (!OutputLooksWritable(options.output, error)) {
        return Fail(error, kExitCannotWrite);
    }
    const uint32_t seed = options.hasSeed ? options.seed : ClockSeed();
    std::fprintf(stderr, "seed %u\n", static_cast<unsigned>(seed));

    try {
        RenderedImage image;
        if (!RenderPictures(options, seed, image, error)) {
            return Fail(error, kExitCannotWrite);
        }
        if (!WritePngFile(options.output, image, error)) {
            return Fail(error, kExitCannotWrite);
        }
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for a " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                        " image",
                    kExitCannotWrite);
    }
    return kExitWritten;
}
