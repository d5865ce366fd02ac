// fenwarth-render: draws on the host exactly what the saver's rendering thread
// would draw, by running the saver's own picture loop, and writes the result as
// a PNG still or a GIF or WebP animation. It must never reimplement the drawing,
// sleep through the pauses, or leave a half-written file behind.
#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "tools/render/animation_output.h"
#include "tools/render/output_file.h"
#include "tools/render/parallel.h"
#include "tools/render/png_output.h"
#include "tools/render/progress.h"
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

bool WriteStill(const RenderOptions& options, const PictureCourse& course, int32_t jobs, bool shown,
                std::string& error)
{
    RenderedImage image;
    StartImage(options, image);
    Progress progress;
    StartProgress(progress, shown, "drawing", "rows", static_cast<uint64_t>(options.height));
    PaintFinished(course.last, image, jobs, progress);
    if (options.paletteMode) image.palette = ShownPalette(course.table, options.steps);
    StartProgress(progress, shown, "writing", "rows", static_cast<uint64_t>(options.height));
    const bool written = WritePngFile(options.output, image, jobs, progress, error);
    EndProgress(progress);
    return written;
}

// The last picture over what the one before left, in its spiral.
bool WriteUnrolling(const RenderOptions& options, const PictureCourse& course, int32_t jobs, bool shown,
                    std::string& error)
{
    RenderedImage finished;
    RenderedImage frame;
    StartImage(options, finished);
    StartImage(options, frame);
    Progress progress;
    StartProgress(progress, shown, "drawing", "rows",
                  static_cast<uint64_t>(options.height) * (course.pictures > 1 ? 2 : 1));
    PaintFinished(course.last, finished, jobs, progress);
    if (course.pictures > 1) PaintFinished(course.previous, frame, jobs, progress);
    if (options.paletteMode) frame.palette = ShownPalette(course.table, options.steps);

    AnimationHandle animation = BeginAnimation(options.output, options.format, options.width, options.height, error);
    if (!animation) return false;
    StartProgress(progress, shown, "writing", "frames", static_cast<uint64_t>(options.frames));
    const bool made = UnrollFrames(finished, frame, options.frames, [&](int32_t k) {
        const uint32_t delay = k == options.frames ? kLastUnrollDelayMs : kFrameDelayMs;
        if (!AddFrame(*animation, frame, delay, error)) return false;
        ++progress.done;
        ShowProgress(progress);
        return true;
    });
    EndProgress(progress);
    return made && EndAnimation(*animation, error);
}

// The finished picture with the palette turning, one cycling step a frame.
bool WriteFlow(const RenderOptions& options, const PictureCourse& course, int32_t jobs, bool shown,
               std::string& error)
{
    RenderedImage frame;
    StartImage(options, frame);
    Progress progress;
    StartProgress(progress, shown, "drawing", "rows", static_cast<uint64_t>(options.height));
    PaintFinished(course.last, frame, jobs, progress);

    AnimationHandle animation = BeginAnimation(options.output, options.format, options.width, options.height, error);
    if (!animation) return false;
    StartProgress(progress, shown, "writing", "frames", static_cast<uint64_t>(options.frames));
    for (int32_t k = 0; k < options.frames; ++k) {
        frame.palette = ShownPalette(course.table, options.steps + static_cast<uint64_t>(k));
        if (!AddFrame(*animation, frame, kFrameDelayMs, error)) {
            EndProgress(progress);
            return false;
        }
        ++progress.done;
        ShowProgress(progress);
    }
    EndProgress(progress);
    return EndAnimation(*animation, error);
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
    const int32_t jobs = options.jobs > 0 ? options.jobs : HardwareThreads();
    const bool shown = ProgressWanted(options.quiet);

    try {
        PictureCourse course;
        if (!RunCourse(options, seed, course, error)) {
            return Fail(error, kExitCannotWrite);
        }
        bool written = false;
        switch (options.animation) {
        case Animation::None: written = WriteStill(options, course, jobs, shown, error); break;
        case Animation::Unroll: written = WriteUnrolling(options, course, jobs, shown, error); break;
        case Animation::Flow: written = WriteFlow(options, course, jobs, shown, error); break;
        }
        if (!written) {
            return Fail(error, kExitCannotWrite);
        }
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for a " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                        " image",
                    kExitCannotWrite);
    }
    return kExitWritten;
}
