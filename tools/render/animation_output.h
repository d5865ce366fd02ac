#pragma once
// Writing animations: GIF (palette mode, the exact 212 colours) and lossless
// WebP (either mode). The frames are made and encoded on many threads, each on
// its own, and written in order as they come, so the file is the same for any
// number of threads; memory holds only the frames in hand and a bounded number
// of bytes of encoded frames waiting their turn. All or nothing, like the
// stills: the file appears under its name once complete.
#include <cstdint>
#include <string>

#include "tools/render/animation_frames.h"
#include "tools/render/progress.h"
#include "tools/render/render_options.h"

// Canvas pixels that may be in the encoders' hands at once: frames are encoded
// on fewer threads than asked when they are so large that `jobs` of them would
// pass it (and on one at the largest sizes). About 26 bytes each while a WebP
// frame is encoded, about 5 for GIF.
constexpr uint64_t kFramePixelsInHand = uint64_t{1} << 26;

// Advances progress.done by one a frame. False, with a message, on failure.
bool WriteAnimation(const std::string& path, OutputFormat format, const AnimationFrames& frames, int32_t jobs,
                    Progress& progress, std::string& error);
