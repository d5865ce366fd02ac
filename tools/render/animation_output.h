#pragma once
// Writing animations, frame by frame as they are made: GIF (palette mode, the
// exact 212 colours) and lossless WebP (either mode). All or nothing, like the
// stills: the file appears under its name only once it is complete.
#include <cstdint>
#include <memory>
#include <string>

#include "tools/render/render_options.h"
#include "tools/render/render_picture.h"

constexpr uint32_t kFrameDelayMs = 40;     // 25 frames a second: browsers honour it in GIF and WebP alike
constexpr uint32_t kLastUnrollDelayMs = 2000;  // the finished picture, before the loop starts again

struct AnimationFile;  // the format's encoder and the output file

struct AnimationFileDeleter {
    void operator()(AnimationFile* animation) const;
};
using AnimationHandle = std::unique_ptr<AnimationFile, AnimationFileDeleter>;

// Null, with a message, if the output cannot be started.
AnimationHandle BeginAnimation(const std::string& path, OutputFormat format, int32_t width, int32_t height,
                               std::string& error);
// Adds the frame, shown for delayMs; its palette may differ from the frame
// before. Each format stores only what changed. False, with a message, on failure.
bool AddFrame(AnimationFile& animation, const RenderedImage& frame, uint32_t delayMs, std::string& error);
// Finishes the file and renames it into place.
bool EndAnimation(AnimationFile& animation, std::string& error);
