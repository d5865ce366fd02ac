// fenwarth-render: draws on the host exactly what the saver's rendering thread
// would draw, by running the saver's own picture loop, and writes the result as
// a PNG still or a GIF or WebP animation. It must never reimplement the drawing,
// sleep through the pauses, or leave a half-written file behind.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include <malloc.h>

#include "common/posix/clock.h"
#include "common/posix/failure.h"
#include "tools/render/animation_frames.h"
#include "tools/render/animation_output.h"
#include "tools/render/output_file.h"
#include "tools/render/parallel.h"
#include "tools/render/png_output.h"
#include "tools/render/progress.h"
#include "tools/render/render_options.h"
#include "tools/render/render_picture.h"

namespace {

constexpr char kProgram[] = "fenwarth-render";
constexpr int kExitWritten = 0;
constexpr int kExitCannotWrite = kExitFailed;
constexpr int kLargestHeapBlock = 32 << 20;  // bytes: glibc's largest threshold for mapping a block apart
constexpr int kKeptFreeBytes = 1 << 30;      // bytes of freed memory kept before any is given back

// Prepares, paints and writes the output; false, with a message, on failure.
bool Render(const RenderOptions& options, uint32_t seed, int32_t jobs, bool shown, Progress& progress,
            std::string& error)
{
    PreparedPictures prepared;
    StartProgress(progress, shown, "preparing", "pictures", options.pictures);
    if (!PreparePictures(options, seed, prepared, progress, error)) return false;

    PaintedPictures painted;
    const bool unrolling = options.animation == Animation::Unroll;
    StartProgress(progress, shown, "drawing", "rows",
                  static_cast<uint64_t>(options.height) * (unrolling && prepared.pictures > 1 ? 2 : 1));
    PaintPictures(options, prepared, jobs, progress, painted);

    if (options.animation == Animation::None) {
        StartProgress(progress, shown, "writing", "rows", static_cast<uint64_t>(options.height));
        return WritePngFile(options.output, painted.last, jobs, progress, error);
    }
    AnimationFrames frames;
    StartFrames(options, painted, prepared.table, frames);
    StartProgress(progress, shown, "writing", "frames", static_cast<uint64_t>(options.frames));
    return WriteAnimation(options.output, options.format, frames, jobs, progress, error);
}

}  // namespace

int main(int argc, char** argv)
{
    const RenderParse parsed = ParseRenderOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.outcome == ParseOutcome::Help) {
        const std::string usage = RenderUsage();
        if (std::fputs(usage.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
            return Fail(kProgram, "cannot write the usage: " + std::string(std::strerror(errno)), kExitCannotWrite);
        }
        return kExitWritten;
    }
    if (parsed.outcome == ParseOutcome::Error) {
        return Fail(kProgram, parsed.error, kExitBadArguments);
    }
    const RenderOptions& options = parsed.options;

    std::string error;
    if (!OutputLooksWritable(options.output, error)) {
        return Fail(kProgram, error, kExitCannotWrite);
    }
    GuardOutputsFromSignals();
    const uint32_t seed = options.hasSeed ? options.seed : ClockSeed();
    std::fprintf(stderr, "seed %u\n", static_cast<unsigned>(seed));
    const int32_t jobs = options.jobs > 0 ? options.jobs : HardwareThreads();
    // The encoders take and free buffers of megabytes for every frame. Given
    // back to the system each time, they must be mapped and faulted in again,
    // and every unmapping stalls all threads; kept, they are reused.
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);

    Progress progress;
    bool written = false;
    try {
        written = Render(options, seed, jobs, ProgressWanted(options.quiet), progress, error);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for a " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                " image";
    } catch (const std::system_error& failure) {
        error = "cannot start a thread: " + std::string(failure.code().message());
    }
    EndProgress(progress);
    return written ? kExitWritten : Fail(kProgram, error, kExitCannotWrite);
}
