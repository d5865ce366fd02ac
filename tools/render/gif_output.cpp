// GIF animations, palette mode only: the exact 212 colours. An unrolling's
// frames after the first are each its box of changed pixels over the one
// before, the others transparent; a flow's are the first frame recoloured, its
// compressed lines written again under each step's colour table.
#include <cerrno>
#include <cstring>

#include <gif_lib.h>

#include "palette/palette_table.h"
#include "tools/render/animation_formats.h"

namespace {

constexpr int kGifColourResolution = 8;
constexpr int kGifTransparent = 255;  // no pixel uses it: the palette has 212 entries
constexpr uint32_t kMsPerGifTick = 10;
constexpr uint8_t kNetscapeLoop[3] = {1, 0, 0};  // sub-block 1: repeat without end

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
// one, and its compressed lines, which start at linesAt; a recoloured frame
// stops before them. Encoded by giflib into memory behind a screen of the same
// canvas, which is then cut off.
bool EncodeGifFrame(const Frame& frame, bool first, int32_t width, int32_t height,
                    const std::vector<PaletteEntry>& global, Bytes& out, size_t& linesAt, std::string& why)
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
    const bool opaque = first || frame.recoloured;
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, static_cast<int>(frame.delayMs / kMsPerGifTick),
                                 opaque ? NO_TRANSPARENT_COLOR : kGifTransparent};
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
    linesAt = out.size() - screenBytes;
    std::vector<GifPixelType> line(frame.recoloured ? 0 : static_cast<size_t>(RectWidth(box)));
    for (int32_t y = 0; ok && !frame.recoloured && y < RectHeight(box); ++y) {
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

// The first frame's palette (the still's) is the global one; frames whose
// palette differs carry their own.
bool OpenGif(AnimationFile& file, std::string& why)
{
    int code = 0;
    file.gif = EGifOpen(file.file, &WriteToFile, &code);
    if (file.gif == nullptr) {
        why = GifWriteError(code);
        return false;
    }
    if (!PutGifScreen(file.gif, file.canvas->width, file.canvas->height, file.canvas->palette, true)) {
        why = GifWriteError(file.gif->Error);
        EGifCloseFile(file.gif, &code);
        file.gif = nullptr;
        return false;
    }
    return true;
}

void EncodeGif(const AnimationFile& file, const Frame& frame, bool first, EncodedFrame& out)
{
    out.lengthensMs = 0;
    out.recoloured = frame.recoloured;
    out.encoded = EncodeGifFrame(frame, first, file.canvas->width, file.canvas->height, file.canvas->palette,
                                 out.bytes, out.linesAt, out.why);
}

// A recoloured frame takes the first frame's lines: the same box of the same
// entries compresses to the same lines.
bool WriteGif(AnimationFile& file, EncodedFrame& frame, std::string& why)
{
    const uint8_t* lines = file.held.data() + file.heldLinesAt;
    const size_t linesBytes = file.held.size() - file.heldLinesAt;
    if (!WriteBytes(file.file, frame.bytes) ||
        (frame.recoloured && std::fwrite(lines, 1, linesBytes, file.file) != linesBytes)) {
        why = std::strerror(errno);
        return false;
    }
    if (file.recoloured && file.held.empty()) {
        file.held.swap(frame.bytes);
        file.heldLinesAt = frame.linesAt;
    }
    return true;
}

bool CloseGif(AnimationFile& file, bool complete, std::string& why)
{
    int code = 0;
    const bool closed = EGifCloseFile(file.gif, &code) == GIF_OK;
    file.gif = nullptr;
    if (complete && !closed) {
        why = GifWriteError(code);
        return false;
    }
    return true;
}

}  // namespace

const AnimationFormat kGifFormat{true, &OpenGif, &EncodeGif, &WriteGif, &CloseGif};
