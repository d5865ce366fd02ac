// Lossless WebP animations, in either mode: each frame after the first its box
// of changed pixels blended over the one before, a frame that changes nothing
// a longer one before it. The RIFF container is written here; libwebp encodes
// each frame's image.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <webp/encode.h>

#include "tools/render/animation_formats.h"

namespace {

constexpr uint8_t kWebpAnimationFlags = 0x12;      // VP8X: alpha, animation
constexpr uint32_t kWebpBackground = 0xFFFFFFFF;   // ANIM: white, as libwebp's animation encoder sets it
constexpr uint8_t kWebpBlend = 0x00;               // ANMF: alpha-blend over the canvas, keep it
constexpr uint8_t kWebpNoBlend = 0x02;             // ANMF: replace the frame's box, keep the canvas
constexpr size_t kRiffHeaderBytes = 12;            // "RIFF", size, "WEBP"
constexpr size_t kAnmfDurationAt = 20;             // in the ANMF chunk, after its header, offsets and size
constexpr uint64_t kMaxRiffBytes = 0xFFFFFFFEu;    // the size field's limit, even

void PutLittleEndian(Bytes& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::string WebpEncodingError(WebPEncodingError code)
{
    switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY: return "not enough memory to encode a frame";
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "not enough memory for a frame's compressed data";
    case VP8_ENC_ERROR_NULL_PARAMETER: return "the WebP encoder was given nothing to encode";
    case VP8_ENC_ERROR_INVALID_CONFIGURATION: return "the WebP encoder refuses its settings";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "a frame's size is more than WebP holds";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "a frame's compressed data is more than WebP holds";
    case VP8_ENC_ERROR_BAD_WRITE: return "the WebP encoder could not store a frame";
    case VP8_ENC_ERROR_FILE_TOO_BIG: return "a frame's compressed data passes WebP's 4 GiB";
    case VP8_ENC_ERROR_USER_ABORT: return "the WebP encoder was stopped";
    default: return "the WebP encoder failed (error " + std::to_string(static_cast<int>(code)) + ")";
    }
}

// The frame's ANMF chunk: where it lies and how it is shown, then its image as
// a lossless bitstream, unchanged pixels transparent. WebP frames start at even
// offsets, so the box grows up and left to one.
bool EncodeWebpFrame(const Frame& frame, bool first, Bytes& out, std::string& why)
{
    const Rect& box = frame.box;
    const Rect placed{box.left & ~1, box.top & ~1, box.right, box.bottom};
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
        why = "the WebP encoder does not match its headers";
        return false;
    }
    config.lossless = 1;
    config.exact = 1;  // the RGB under transparent pixels stays 0: it compresses best so
    config.thread_level = 1;  // a frame of its own on all the threads still gains from a second
    picture.use_argb = 1;
    picture.width = RectWidth(placed);
    picture.height = RectHeight(placed);
    if (!WebPPictureAlloc(&picture)) {
        why = WebpEncodingError(picture.error_code);
        return false;
    }
    const bool palette = !frame.palette.empty();
    const int32_t boxWidth = RectWidth(box);
    for (int32_t y = placed.top; y < placed.bottom; ++y) {
        uint32_t* row = picture.argb + static_cast<size_t>(y - placed.top) * static_cast<size_t>(picture.argb_stride);
        std::fill(row, row + picture.width, 0u);
        if (y < box.top) continue;
        const uint32_t* pixels = frame.pixels.data() + static_cast<size_t>(y - box.top) * static_cast<size_t>(boxWidth);
        uint32_t* shown = row + (box.left - placed.left);
        for (int32_t x = 0; x < boxWidth; ++x) {
            const uint32_t value = pixels[x];
            if (value == kUnchanged) continue;
            uint32_t red, green, blue;
            if (palette) {
                const PaletteEntry& colour = frame.palette[value];
                red = colour.peRed, green = colour.peGreen, blue = colour.peBlue;
            } else {
                red = value & 0xFF, green = value >> 8 & 0xFF, blue = value >> 16 & 0xFF;
            }
            shown[x] = 0xFF000000u | red << 16 | green << 8 | blue;
        }
    }
    WebPMemoryWriter written;
    WebPMemoryWriterInit(&written);
    picture.writer = &WebPMemoryWrite;
    picture.custom_ptr = &written;
    bool encoded = WebPEncode(&config, &picture) != 0;
    if (!encoded) {
        why = WebpEncodingError(picture.error_code);
    } else if (written.size <= kRiffHeaderBytes) {
        why = "the WebP encoder gave no image";
        encoded = false;
    }
    WebPPictureFree(&picture);
    if (!encoded) {
        WebPMemoryWriterClear(&written);
        return false;
    }
    // The image's chunks follow its RIFF header; they are the frame's data.
    const size_t imageBytes = written.size - kRiffHeaderBytes;
    out.clear();
    out.reserve(24 + imageBytes);
    out.insert(out.end(), {'A', 'N', 'M', 'F'});
    PutLittleEndian(out, static_cast<uint32_t>(16 + imageBytes), 4);
    PutLittleEndian(out, static_cast<uint32_t>(placed.left / 2), 3);
    PutLittleEndian(out, static_cast<uint32_t>(placed.top / 2), 3);
    PutLittleEndian(out, static_cast<uint32_t>(picture.width - 1), 3);
    PutLittleEndian(out, static_cast<uint32_t>(picture.height - 1), 3);
    PutLittleEndian(out, frame.delayMs, 3);
    out.push_back(first ? kWebpNoBlend : kWebpBlend);
    out.insert(out.end(), written.mem + kRiffHeaderBytes, written.mem + written.size);
    WebPMemoryWriterClear(&written);
    return true;
}

// The RIFF header with its size still 0, the canvas and the animation's loop.
Bytes WebpHead(int32_t width, int32_t height)
{
    Bytes head{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
    PutLittleEndian(head, 10, 4);
    head.insert(head.end(), {kWebpAnimationFlags, 0, 0, 0});
    PutLittleEndian(head, static_cast<uint32_t>(width - 1), 3);
    PutLittleEndian(head, static_cast<uint32_t>(height - 1), 3);
    head.insert(head.end(), {'A', 'N', 'I', 'M'});
    PutLittleEndian(head, 6, 4);
    PutLittleEndian(head, kWebpBackground, 4);
    PutLittleEndian(head, 0, 2);  // repeat without end
    return head;
}

// A frame that changes nothing is shown as a longer frame before it.
void Lengthen(Bytes& anmf, uint32_t delayMs)
{
    uint32_t duration = 0;
    for (int i = 0; i < 3; ++i) duration |= static_cast<uint32_t>(anmf[kAnmfDurationAt + i]) << (8 * i);
    duration += delayMs;
    for (int i = 0; i < 3; ++i) anmf[kAnmfDurationAt + i] = static_cast<uint8_t>(duration >> (8 * i));
}

bool OpenWebp(AnimationFile& file, std::string& why)
{
    const Bytes head = WebpHead(file.canvas->width, file.canvas->height);
    if (!WriteBytes(file.file, head)) {
        why = std::strerror(errno);
        return false;
    }
    file.riffBytes = head.size() - 8;
    return true;
}

void EncodeWebp(const AnimationFile&, const Frame& frame, bool first, EncodedFrame& out)
{
    out.lengthensMs = frame.changes ? 0 : frame.delayMs;
    out.encoded = !frame.changes || EncodeWebpFrame(frame, first, out.bytes, out.why);
}

bool WriteWebp(AnimationFile& file, EncodedFrame& frame, std::string& why)
{
    if (frame.lengthensMs > 0) {
        Lengthen(file.held, frame.lengthensMs);
        return true;
    }
    file.riffBytes += frame.bytes.size();
    if (file.riffBytes > kMaxRiffBytes) {
        why = "the animation passes the 4 GiB a WebP file holds";
        return false;
    }
    if (!WriteBytes(file.file, file.held)) {
        why = std::strerror(errno);
        return false;
    }
    file.held.swap(frame.bytes);
    return true;
}

// The last frame, and the RIFF size now that it is known.
bool CloseWebp(AnimationFile& file, bool complete, std::string& why)
{
    if (!complete) return true;
    Bytes size;
    PutLittleEndian(size, static_cast<uint32_t>(file.riffBytes), 4);
    if (!WriteBytes(file.file, file.held) || std::fseek(file.file, 4, SEEK_SET) != 0 || !WriteBytes(file.file, size)) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

const AnimationFormat kWebpFormat{false, &OpenWebp, &EncodeWebp, &WriteWebp, &CloseWebp};
