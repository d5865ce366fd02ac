// The frames of a GIF or WebP animation as the viewer shows them, or a PNG
// still as one frame, for the render tests: decoded by the formats' own
// libraries (giflib, libwebp's demuxer, libpng) and written to stdout, each
// frame a line "frame WIDTH HEIGHT DELAY_MS" followed by its pixels, RGB bytes
// row by row. The GIF frames are laid over the canvas as their disposal asks;
// only what fenwarth-render writes is accepted, and a PNG that libpng warns
// about is refused.
//   frame_dump INPUT.gif|INPUT.webp|INPUT.png
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <png.h>
#include <webp/demux.h>

namespace {

int Fail(const std::string& message)
{
    std::fprintf(stderr, "frame_dump: %s\n", message.c_str());
    return 1;
}

void PutFrame(int width, int height, int delayMs, const std::vector<uint8_t>& rgb)
{
    std::printf("frame %d %d %d\n", width, height, delayMs);
    std::fwrite(rgb.data(), 1, rgb.size(), stdout);
}

int DumpGif(const char* path)
{
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path, &code);
    if (gif == nullptr) return Fail(GifErrorString(code));
    if (DGifSlurp(gif) != GIF_OK) return Fail(GifErrorString(gif->Error));
    const int width = gif->SWidth;
    const int height = gif->SHeight;
    std::vector<uint8_t> canvas(static_cast<size_t>(width) * height * 3, 0);
    for (int f = 0; f < gif->ImageCount; ++f) {
        const SavedImage& image = gif->SavedImages[f];
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(gif, f, &control);
        if (control.DisposalMode != DISPOSE_DO_NOT && control.DisposalMode != DISPOSAL_UNSPECIFIED) {
            return Fail("frame " + std::to_string(f) + " asks for disposal " + std::to_string(control.DisposalMode));
        }
        const GifImageDesc& d = image.ImageDesc;
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
        if (map == nullptr || d.Interlace || d.Left + d.Width > width || d.Top + d.Height > height) {
            return Fail("frame " + std::to_string(f) + " has no colour map, is interlaced or lies outside");
        }
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == control.TransparentColor) continue;
                if (index >= map->ColorCount) return Fail("index outside the colour map");
                uint8_t* out = &canvas[(static_cast<size_t>(d.Top + y) * width + d.Left + x) * 3];
                out[0] = map->Colors[index].Red;
                out[1] = map->Colors[index].Green;
                out[2] = map->Colors[index].Blue;
            }
        }
        PutFrame(width, height, control.DelayTime * 10, canvas);
    }
    DGifCloseFile(gif, &code);
    return 0;
}

int DumpWebp(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return Fail(std::string("cannot open ") + path);
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    const WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) return Fail("not a WebP animation");
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    const size_t pixels = static_cast<size_t>(info.canvas_width) * info.canvas_height;
    std::vector<uint8_t> rgb(pixels * 3);
    // The decoder gives each frame's end time.
    int previousEnd = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t* rgba = nullptr;
        int end = 0;
        if (!WebPAnimDecoderGetNext(decoder, &rgba, &end)) return Fail("a frame does not decode");
        for (size_t i = 0; i < pixels; ++i) {
            if (rgba[4 * i + 3] != 255) return Fail("a pixel is not opaque");
            std::memcpy(&rgb[3 * i], &rgba[4 * i], 3);
        }
        PutFrame(info.canvas_width, info.canvas_height, end - previousEnd, rgb);
        previousEnd = end;
    }
    WebPAnimDecoderDelete(decoder);
    return 0;
}

int DumpPng(const char* path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return Fail(image.message);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    const bool read = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
    if (!read || image.warning_or_error != 0) return Fail(image.message);
    PutFrame(static_cast<int>(image.width), static_cast<int>(image.height), 0, rgb);
    return 0;
}

bool EndsWith(const std::string& text, const char* end)
{
    const size_t n = std::strlen(end);
    return text.size() > n && text.compare(text.size() - n, n, end) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: frame_dump INPUT.gif|INPUT.webp|INPUT.png\n", stderr);
        return 2;
    }
    const std::string path = argv[1];
    if (EndsWith(path, ".gif")) return DumpGif(argv[1]);
    if (EndsWith(path, ".png")) return DumpPng(argv[1]);
    return DumpWebp(argv[1]);
}
