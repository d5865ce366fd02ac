#include "tools/render/animation_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "tools/render/output_file.h"

namespace {

constexpr int kGifColours = 256;  // the 212 entries, padded with black to a power of two
constexpr int kGifColourResolution = 8;
constexpr int kGifTransparent = 255;  // no pixel uses it: the palette has 212 entries
constexpr uint32_t kMsPerGifTick = 10;
constexpr uint8_t kNetscapeLoop[3] = {1, 0, 0};  // sub-block 1: repeat without end

int WriteToFile(GifFileType* gif, const GifByteType* bytes, int count)
{
    auto* file = static_cast<std::FILE*>(gif->UserData);
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<size_t>(count), file));
}

}  // namespace

struct AnimationFile {
    OutputFormat format = OutputFormat::Gif;
    int32_t width = 0;
    int32_t height = 0;
    OutputFile output;
    int32_t frames = 0;
    // GIF
    GifFileType* gif = nullptr;
    std::vector<PaletteEntry> gifPalette;  // the global colour table
    RenderedImage previous;                // the frame before, as shown
    std::vector<GifPixelType> line;        // the frame as written: transparent where unchanged
    // WebP
    WebPAnimEncoder* webp = nullptr;
    WebPConfig config{};
    uint64_t timestampMs = 0;
    std::vector<uint8_t> rgb;
};

namespace {

bool GifFailed(AnimationFile& a, int code, std::string& error)
{
    error = CannotWrite(a.output.path, code == E_GIF_ERR_WRITE_FAILED ? std::strerror(errno) : GifErrorString(code));
    return false;
}

ColorMapObject* MakeColourMap(const std::vector<PaletteEntry>& palette)
{
    ColorMapObject* map = GifMakeMapObject(kGifColours, nullptr);
    if (map == nullptr) return nullptr;
    for (size_t i = 0; i < palette.size() && i < static_cast<size_t>(kGifColours); ++i) {
        map->Colors[i] = GifColorType{palette[i].peRed, palette[i].peGreen, palette[i].peBlue};
    }
    return map;
}

bool SamePalette(const std::vector<PaletteEntry>& a, const std::vector<PaletteEntry>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(PaletteEntry)) == 0;
}

// The colour a pixel of the frame shows.
PaletteEntry ShownColour(const RenderedImage& frame, size_t pixel) { return frame.palette[frame.pixels[pixel]]; }

bool SameColour(const PaletteEntry& a, const PaletteEntry& b)
{
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

bool AddGifFrame(AnimationFile& a, const RenderedImage& frame, uint32_t delayMs, std::string& error)
{
    const size_t width = static_cast<size_t>(a.width);
    Rect box{0, 0, a.width, a.height};
    if (a.frames == 0) {
        // The first frame's palette is the global one; frames whose palette
        // differs carry their own.
        a.gifPalette = frame.palette;
        ColorMapObject* global = MakeColourMap(a.gifPalette);
        if (global == nullptr) return GifFailed(a, E_GIF_ERR_NOT_ENOUGH_MEM, error);
        EGifSetGifVersion(a.gif, true);
        const bool described = EGifPutScreenDesc(a.gif, a.width, a.height, kGifColourResolution, 0, global) == GIF_OK;
        GifFreeMapObject(global);
        if (!described) return GifFailed(a, a.gif->Error, error);
        if (EGifPutExtensionLeader(a.gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
            EGifPutExtensionBlock(a.gif, 11, "NETSCAPE2.0") != GIF_OK ||
            EGifPutExtensionBlock(a.gif, sizeof kNetscapeLoop, kNetscapeLoop) != GIF_OK ||
            EGifPutExtensionTrailer(a.gif) != GIF_OK) {
            return GifFailed(a, a.gif->Error, error);
        }
        a.line.assign(frame.pixels.begin(), frame.pixels.end());
    } else {
        // Only the box of pixels whose colour changed, and within it the unchanged
        // ones transparent, so that the frame before shows through.
        box = Rect{a.width, a.height, 0, 0};
        a.line.resize(frame.pixels.size());
        for (int32_t y = 0; y < a.height; ++y) {
            for (int32_t x = 0; x < a.width; ++x) {
                const size_t i = static_cast<size_t>(y) * width + static_cast<size_t>(x);
                const bool same = SameColour(ShownColour(frame, i), ShownColour(a.previous, i));
                a.line[i] = same ? kGifTransparent : frame.pixels[i];
                if (!same) {
                    box = Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                               std::max(box.bottom, y + 1)};
                }
            }
        }
        if (box.left >= box.right) box = Rect{0, 0, 1, 1};  // a GIF frame holds at least one pixel
    }
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, static_cast<int>(delayMs / kMsPerGifTick),
                                 a.frames == 0 ? NO_TRANSPARENT_COLOR : kGifTransparent};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(a.gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) != GIF_OK) {
        return GifFailed(a, a.gif->Error, error);
    }
    ColorMapObject* local = nullptr;
    if (!SamePalette(frame.palette, a.gifPalette)) {
        local = MakeColourMap(frame.palette);
        if (local == nullptr) return GifFailed(a, E_GIF_ERR_NOT_ENOUGH_MEM, error);
    }
    const bool described =
        EGifPutImageDesc(a.gif, box.left, box.top, RectWidth(box), RectHeight(box), false, local) == GIF_OK;
    GifFreeMapObject(local);
    if (!described) return GifFailed(a, a.gif->Error, error);
    for (int32_t y = box.top; y < box.bottom; ++y) {
        GifPixelType* line = a.line.data() + static_cast<size_t>(y) * width + static_cast<size_t>(box.left);
        if (EGifPutLine(a.gif, line, RectWidth(box)) != GIF_OK) return GifFailed(a, a.gif->Error, error);
    }
    a.previous.pixels = frame.pixels;
    a.previous.palette = frame.palette;
    return true;
}

bool WebpFailed(AnimationFile& a, const char* what, std::string& error)
{
    const char* why = a.webp != nullptr ? WebPAnimEncoderGetError(a.webp) : "";
    error = CannotWrite(a.output.path, std::string(what) + (why != nullptr && *why ? std::string(": ") + why : ""));
    return false;
}

bool AddWebpFrame(AnimationFile& a, const RenderedImage& frame, uint32_t delayMs, std::string& error)
{
    const uint8_t* rgb = frame.pixels.data();
    if (frame.paletteMode) {
        a.rgb.resize(frame.pixels.size() * 3);
        for (size_t i = 0; i < frame.pixels.size(); ++i) {
            const PaletteEntry& colour = frame.palette[frame.pixels[i]];
            a.rgb[3 * i] = colour.peRed;
            a.rgb[3 * i + 1] = colour.peGreen;
            a.rgb[3 * i + 2] = colour.peBlue;
        }
        rgb = a.rgb.data();
    }
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return WebpFailed(a, "the WebP encoder does not match its headers", error);
    picture.use_argb = 1;
    picture.width = frame.width;
    picture.height = frame.height;
    const bool imported = WebPPictureImportRGB(&picture, rgb, frame.width * 3) != 0;
    const bool added =
        imported && WebPAnimEncoderAdd(a.webp, &picture, static_cast<int>(a.timestampMs), &a.config) != 0;
    WebPPictureFree(&picture);
    if (!added) {
        return WebpFailed(a, imported ? "the WebP encoder failed" : "not enough memory for a WebP frame", error);
    }
    a.timestampMs += delayMs;
    return true;
}

}  // namespace

void AnimationFileDeleter::operator()(AnimationFile* a) const
{
    if (a->gif != nullptr) {
        int code = 0;
        EGifCloseFile(a->gif, &code);
    }
    if (a->webp != nullptr) WebPAnimEncoderDelete(a->webp);
    delete a;  // abandons the output if it was not committed
}

AnimationHandle BeginAnimation(const std::string& path, OutputFormat format, int32_t width, int32_t height,
                               std::string& error)
{
    AnimationHandle a(new AnimationFile);
    a->format = format;
    a->width = width;
    a->height = height;
    if (!OpenOutput(a->output, path, error)) return nullptr;
    if (format == OutputFormat::Gif) {
        int code = 0;
        a->gif = EGifOpen(a->output.file, &WriteToFile, &code);
        if (a->gif == nullptr) {
            GifFailed(*a, code, error);
            return nullptr;
        }
        return a;
    }
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&a->config)) {
        WebpFailed(*a, "the WebP encoder does not match its headers", error);
        return nullptr;
    }
    options.anim_params.loop_count = 0;  // without end
    options.allow_mixed = 0;
    a->config.lossless = 1;
    a->config.exact = 1;
    a->config.thread_level = 1;
    a->webp = WebPAnimEncoderNew(width, height, &options);
    if (a->webp == nullptr) {
        WebpFailed(*a, "cannot start the WebP encoder", error);
        return nullptr;
    }
    return a;
}

bool AddFrame(AnimationFile& a, const RenderedImage& frame, uint32_t delayMs, std::string& error)
{
    const bool added = a.format == OutputFormat::Gif ? AddGifFrame(a, frame, delayMs, error)
                                                     : AddWebpFrame(a, frame, delayMs, error);
    a.frames += added;
    return added;
}

bool EndAnimation(AnimationFile& a, std::string& error)
{
    if (a.format == OutputFormat::Gif) {
        int code = 0;
        const bool closed = EGifCloseFile(a.gif, &code) == GIF_OK;
        a.gif = nullptr;
        if (!closed) return GifFailed(a, code, error);
        return CommitOutput(a.output, error);
    }
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAdd(a.webp, nullptr, static_cast<int>(a.timestampMs), nullptr) ||
        !WebPAnimEncoderAssemble(a.webp, &data)) {
        return WebpFailed(a, "the WebP encoder failed", error);
    }
    const bool written = std::fwrite(data.bytes, 1, data.size, a.output.file) == data.size;
    const int writeError = errno;
    WebPDataClear(&data);
    if (!written) {
        error = CannotWrite(a.output.path, std::strerror(writeError));
        return false;
    }
    return CommitOutput(a.output, error);
}
