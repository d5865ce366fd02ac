/*
 * Encodes an animation's frames in parallel and writes them in order through the procedures of the
 * chosen format. ParallelInOrder runs encode on its threads and write on the calling thread, each
 * frame passing between them in its own slot of one vector. The format's close must come before
 * CommitOutput, which closes the file itself.
 */
#include "tools/render/animation_output.h"

#include <algorithm>
#include <vector>

#include "tools/render/animation_formats.h"
#include "tools/render/output_file.h"
#include "tools/render/parallel.h"

namespace {

// Bytes of encoded frames that may wait for the one being written: the first
// frame of an unrolling takes longest, and every thread goes on past it.
constexpr size_t kWaitingFrameBytes = size_t{64} << 20;

const struct {
    OutputFormat format;
    const AnimationFormat* procedures;
} kAnimationFormats[] = {
    {OutputFormat::Gif, &kGifFormat},
    {OutputFormat::Webp, &kWebpFormat},
};

const AnimationFormat* AnimationFormatOf(OutputFormat format)
{
    for (const auto& f : kAnimationFormats) {
        if (f.format == format) return f.procedures;
    }
    return nullptr;
}

}  // namespace

bool WriteBytes(std::FILE* file, const Bytes& bytes)
{
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool WriteAnimation(const std::string& path, OutputFormat format, const AnimationFrames& frames, int32_t jobs,
                    Progress& progress, std::string& error)
{
    const AnimationFormat* procedures = AnimationFormatOf(format);
    if (procedures == nullptr) {
        error = CannotWrite(path, "the format holds no animation");
        return false;
    }
    const RenderedImage& canvas = frames.painted->last;
    OutputFile output;
    if (!OpenOutput(output, path, error)) return false;
    AnimationFile file;
    file.file = output.file;
    file.canvas = &canvas;
    file.recoloured = frames.kind == Animation::Flow && procedures->recolouredFlow;
    std::string why;
    if (!procedures->open(file, why)) {
        error = CannotWrite(path, why);
        return false;
    }

    const uint64_t canvasPixels = static_cast<uint64_t>(canvas.width) * static_cast<uint64_t>(canvas.height);
    // A canvas of 4096 by 4096 has 2^24 pixels, so 2^26 / 2^24 allows 4 threads even when jobs is
    // 16; one of 10000 by 10000 divides to 0 and is raised to 1.
    const int32_t threads = static_cast<int32_t>(
        std::clamp<uint64_t>(kFramePixelsInHand / canvasPixels, 1, static_cast<uint64_t>(std::max(jobs, 1))));
    std::vector<EncodedFrame> encoded(static_cast<size_t>(frames.count));
    const bool written = ParallelInOrder(
        threads, encoded.size(), kWaitingFrameBytes,
        [&](size_t k) {
            thread_local Frame frame;
            MakeFrame(frames, static_cast<int32_t>(k), file.recoloured, frame);
            procedures->encode(file, frame, k == 0, encoded[k]);
            return encoded[k].bytes.size();
        },
        [&](size_t k) {
            EncodedFrame& frame = encoded[k];
            // An encoder's failure waits in its slot until its turn, so error is set on the
            // calling thread alone and names the earliest failed frame.
            if (!frame.encoded) {
                error = CannotWrite(path, "frame " + std::to_string(k + 1) + ": " + frame.why);
                return false;
            }
            if (!procedures->write(file, frame, why)) {
                error = CannotWrite(path, why);
                return false;
            }
            frame = EncodedFrame{};
            ++progress.done;
            ShowProgress(progress);
            return true;
        },
        [&] { ShowProgress(progress); });
    // Called after a failed frame too, with written false, so that the format can let go of its
    // encoder; the destructor of output then removes the temporary file.
    if (!procedures->close(file, written, why)) {
        error = CannotWrite(path, why);
        return false;
    }
    return written && CommitOutput(output, error);
}
