#include "tools/render/animation_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>
#include <webp/encode.h>

#include "palette/palette_table.h"
#include "tools/render/output_file.h"
#include "tools/render/parallel.h"

namespace {

constexpr int kGifColourResolution = 8;
constexpr int kGifTransparent = 255;  // no pixel uses it: the palette has 212 entries
constexpr uint32_t kMsPerGifTick = 10;
constexpr uint8_t kNetscapeLoop[3] = {1, 0, 0};  // sub-block 1: repeat without end

constexpr uint8_t kWebpAnimationFlags = 0x12;      // VP8X: alpha, animation
constexpr uint32_t kWebpBackground = 0xFFFFFFFF;   // ANIM: white, as libwebp's animation encoder sets it
constexpr uint8_t kWebpBlend = 0x00;               // ANMF: alpha-blend over the canvas, keep it
constexpr uint8_t kWebpNoBlend = 0x02;             // ANMF: replace the frame's box, keep the canvas
constexpr size_t kRiffHeaderBytes = 12;            // "RIFF", size, "WEBP"
constexpr size_t kAnmfDurationAt = 20;             // in the ANMF chunk, after its header, offsets and size
constexpr uint64_t kMaxRiffBytes = 0xFFFFFFFEu;    // the size field's limit, even
constexpr size_t kWindowPerThread = 4;  // frames ahead of the one being written: the first takes longest

using Bytes = std::vector<uint8_t>;

void PutLittleEndian(Bytes& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// --- GIF ---

int AppendToBytes(GifFileType* gif, const GifByteType* bytes, int count)
{
    static_cast<Bytes*>(gif->UserData)->insert(static_cast<Bytes*>(gif->UserData)->end(), bytes, bytes + count);
    return count;
}

int WriteToFile(GifFileType* gif, const GifByteType* bytes, int count)
{
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<size_t>(count), static_cast<std::FILE*>(gif->UserData)));
}

ColorMapObject* MakeColourMap(const std::vector<PaletteEntry>& palette)
{
    // The logical palette padded with black to a power of two.
    ColorMapObject* map = GifMakeMapObject(kDevicePaletteEntries, nullptr);
    if (map == nullptr) return nullptr;
    for (size_t i = 0; i < palette.size() && i < static_cast<size_t>(kDevicePaletteEntries); ++i) {
        map->Colors[i] = GifColorType{palette[i].peRed, palette[i].peGreen, palette[i].peBlue};
    }
    return map;
}

bool SamePalette(const std::vector<PaletteEntry>& a, const std::vector<PaletteEntry>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(PaletteEntry)) == 0;
}

std::string GifError(int code)
{
    const char* words = GifErrorString(code);
    return words != nullptr ? words : "the GIF encoder failed (giflib error " + std::to_string(code) + ")";
}

// A failed write says why in the system's words.
std::string GifWriteError(int code) { return code == E_GIF_ERR_WRITE_FAILED ? std::strerror(errno) : GifError(code); }

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int code = 0;
        EGifCloseFile(gif, &code);
    }
};

// The screen: its size, the global colour table, the loop.
bool PutGifScreen(GifFileType* gif, int32_t width, int32_t height, const std::vector<PaletteEntry>& palette,
                  bool loop)
{
    ColorMapObject* global = MakeColourMap(palette);
    if (global == nullptr) {
        gif->Error = E_GIF_ERR_NOT_ENOUGH_MEM;
        return false;
    }
    EGifSetGifVersion(gif, true);
    const bool described = EGifPutScreenDesc(gif, width, height, kGifColourResolution, 0, global) == GIF_OK;
    GifFreeMapObject(global);
    return described && (!loop || (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                                   EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
                                   EGifPutExtensionBlock(gif, sizeof kNetscapeLoop, kNetscapeLoop) == GIF_OK &&
                                   EGifPutExtensionTrailer(gif) == GIF_OK));
}

// The frame's blocks as they stand in the file: its control extension, its
// descriptor with a local colour table where its palette is not the global
// one, and its compressed lines. Encoded by giflib into memory behind a screen
// of the same canvas, which is then cut off.
bool EncodeGifFrame(const Frame& frame, bool first, int32_t width, int32_t height,
                    const std::vector<PaletteEntry>& global, Bytes& out, std::string& why)
{
    out.clear();
    int code = 0;
    GifFileType* gif = EGifOpen(&out, &AppendToBytes, &code);
    if (gif == nullptr) {
        why = GifError(code);
        return false;
    }
    bool ok = PutGifScreen(gif, width, height, global, false);
    const size_t screenBytes = out.size();
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, static_cast<int>(frame.delayMs / kMsPerGifTick),
                                 first ? NO_TRANSPARENT_COLOR : kGifTransparent};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_OK;
    ColorMapObject* local = nullptr;
    if (ok && !SamePalette(frame.palette, global)) {
        local = MakeColourMap(frame.palette);
        if (local == nullptr) gif->Error = E_GIF_ERR_NOT_ENOUGH_MEM;
        ok = local != nullptr;
    }
    const Rect& box = frame.box;
    ok = ok && EGifPutImageDesc(gif, box.left, box.top, RectWidth(box), RectHeight(box), false, local) == GIF_OK;
    GifFreeMapObject(local);
    std::vector<GifPixelType> line(static_cast<size_t>(RectWidth(box)));
    for (int32_t y = 0; ok && y < RectHeight(box); ++y) {
        const uint32_t* pixels = frame.pixels.data() + static_cast<size_t>(y) * line.size();
        for (size_t x = 0; x < line.size(); ++x) {
            line[x] = pixels[x] == kUnchanged ? kGifTransparent : static_cast<GifPixelType>(pixels[x]);
        }
        ok = EGifPutLine(gif, line.data(), RectWidth(box)) == GIF_OK;
    }
    const size_t frameEnd = out.size();
    if (!ok) why = GifError(gif->Error);
    EGifCloseFile(gif, &code);
    if (!ok) return false;
    out.resize(frameEnd);
    out.erase(out.begin(), out.begin() + static_cast<ptrdiff_t>(screenBytes));
    return true;
}

// --- WebP ---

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

bool WriteBytes(std::FILE* file, const Bytes& bytes)
{
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// A frame that changes nothing is shown as a longer frame before it.
void Lengthen(Bytes& anmf, uint32_t delayMs)
{
    uint32_t duration = 0;
    for (int i = 0; i < 3; ++i) duration |= static_cast<uint32_t>(anmf[kAnmfDurationAt + i]) << (8 * i);
    duration += delayMs;
    for (int i = 0; i < 3; ++i) anmf[kAnmfDurationAt + i] = static_cast<uint8_t>(duration >> (8 * i));
}

}  // namespace

bool WriteAnimation(const std::string& path, OutputFormat format, const AnimationFrames& frames, int32_t jobs,
                    Progress& progress, std::string& error)
{
    const RenderedImage& canvas = frames.painted->last;
    const bool gif = format == OutputFormat::Gif;
    OutputFile output;
    if (!OpenOutput(output, path, error)) return false;

    // The first frame's palette (the still's) is GIF's global one; frames whose
    // palette differs carry their own.
    const std::vector<PaletteEntry>& global = canvas.palette;
    std::unique_ptr<GifFileType, GifCloser> gifFile;
    uint64_t riffBytes = 0;
    if (gif) {
        int code = 0;
        gifFile.reset(EGifOpen(output.file, &WriteToFile, &code));
        if (!gifFile || !PutGifScreen(gifFile.get(), canvas.width, canvas.height, global, true)) {
            error = CannotWrite(path, GifWriteError(gifFile ? gifFile->Error : code));
            return false;
        }
    } else {
        const Bytes head = WebpHead(canvas.width, canvas.height);
        if (!WriteBytes(output.file, head)) {
            error = CannotWrite(path, std::strerror(errno));
            return false;
        }
        riffBytes = head.size() - 8;
    }

    const uint64_t canvasPixels = static_cast<uint64_t>(canvas.width) * static_cast<uint64_t>(canvas.height);
    const int32_t threads = static_cast<int32_t>(
        std::clamp<uint64_t>(kFramePixelsInHand / canvasPixels, 1, static_cast<uint64_t>(std::max(jobs, 1))));
    const size_t window = static_cast<size_t>(threads) * kWindowPerThread;
    std::vector<Bytes> encoded(window);
    std::vector<std::string> failures(window);
    std::vector<char> encodedWell(window, 0);
    std::vector<uint32_t> unchangedDelayMs(window, 0);  // WebP: the delay of a frame that changes nothing
    Bytes held;  // WebP: the last frame, written once the next one changes something
    const bool written = ParallelInOrder(
        threads, static_cast<size_t>(frames.count), window,
        [&](size_t k) {
            thread_local Frame frame;
            const size_t slot = k % window;
            MakeFrame(frames, static_cast<int32_t>(k), frame);
            unchangedDelayMs[slot] = 0;
            if (!gif && !frame.changes) {
                unchangedDelayMs[slot] = frame.delayMs;
                encodedWell[slot] = true;
                return;
            }
            encodedWell[slot] = gif ? EncodeGifFrame(frame, k == 0, canvas.width, canvas.height, global,
                                                     encoded[slot], failures[slot])
                                    : EncodeWebpFrame(frame, k == 0, encoded[slot], failures[slot]);
        },
        [&](size_t k) {
            const size_t slot = k % window;
            if (!encodedWell[slot]) {
                error = CannotWrite(path, "frame " + std::to_string(k + 1) + ": " + failures[slot]);
                return false;
            }
            if (unchangedDelayMs[slot] > 0) {
                Lengthen(held, unchangedDelayMs[slot]);
            } else {
                riffBytes += encoded[slot].size();
                if (!gif && riffBytes > kMaxRiffBytes) {
                    error = CannotWrite(path, "the animation passes the 4 GiB a WebP file holds");
                    return false;
                }
                if (!WriteBytes(output.file, gif ? encoded[slot] : held)) {
                    error = CannotWrite(path, std::strerror(errno));
                    return false;
                }
                if (!gif) held.swap(encoded[slot]);
                Bytes().swap(encoded[slot]);
            }
            ++progress.done;
            ShowProgress(progress);
            return true;
        },
        [&] { ShowProgress(progress); });
    if (gif) {
        int code = 0;
        const bool closed = EGifCloseFile(gifFile.release(), &code) == GIF_OK;
        if (written && !closed) {
            error = CannotWrite(path, GifWriteError(code));
            return false;
        }
    }
    if (!written) return false;
    if (!gif) {
        Bytes size;
        PutLittleEndian(size, static_cast<uint32_t>(riffBytes), 4);
        if (!WriteBytes(output.file, held) || std::fseek(output.file, 4, SEEK_SET) != 0 ||
            !WriteBytes(output.file, size)) {
            error = CannotWrite(path, std::strerror(errno));
            return false;
        }
    }
    return CommitOutput(output, error);
}
