#pragma once
// The formats behind the animation writer, one table of procedures each: what
// comes before the frames, a frame encoded on any thread, the frames written
// in order on the writing thread, and the end. A failure's words (`why`) come
// after "cannot write 'PATH': ".
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/render/animation_frames.h"
#include "tools/render/render_picture.h"

struct GifFileType;

using Bytes = std::vector<uint8_t>;

// The file being written and what each format keeps between its frames.
struct AnimationFile {
    std::FILE* file = nullptr;
    const RenderedImage* canvas = nullptr;  // its size; its palette is the first frame's
    bool recoloured = false;     // a flow whose frames after the first are the first recoloured
    GifFileType* gif = nullptr;  // GIF: giflib's writer over the file
    uint64_t riffBytes = 0;      // WebP: the RIFF size so far
    // WebP: the last frame, written once the next one changes something. GIF,
    // recoloured: the first frame, whose compressed lines start at heldLinesAt.
    Bytes held;
    size_t heldLinesAt = 0;
};

struct EncodedFrame {
    Bytes bytes;
    uint32_t lengthensMs = 0;  // a frame that changes nothing, shown as a longer frame before: its delay
    size_t linesAt = 0;        // GIF: where the compressed lines start
    bool recoloured = false;   // GIF: without lines, to be written with the first frame's
    bool encoded = false;
    std::string why;           // when not encoded
};

struct AnimationFormat {
    // The format encodes entries, which a flow keeps at every step: its frames
    // are the first recoloured (Frame::recoloured), their entries encoded once.
    bool recolouredFlow;
    bool (*open)(AnimationFile& file, std::string& why);
    // Any thread, any order, each frame on its own.
    void (*encode)(const AnimationFile& file, const Frame& frame, bool first, EncodedFrame& out);
    bool (*write)(AnimationFile& file, EncodedFrame& frame, std::string& why);
    // Always called once open has been; complete: every frame was written.
    bool (*close)(AnimationFile& file, bool complete, std::string& why);
};

extern const AnimationFormat kGifFormat;
extern const AnimationFormat kWebpFormat;

// The bytes written whole to the file.
bool WriteBytes(std::FILE* file, const Bytes& bytes);
