// The yardstick for fenwarth-render's speed: the plainest renderer of the same
// picture, one thread running the saver's picture loop into memory pixel by
// pixel and libpng writing the PNG with its default settings. Not shipped.
//   plain_render WIDTH HEIGHT SEED OUTPUT.png
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <png.h>

#include "field/picture_loop.h"

namespace {

struct Memory {
    int32_t width;
    uint32_t seed;
    std::vector<uint8_t> rgb;
    int waits = 0;
};

void SetPixel(void* context, int32_t x, int32_t y, uint32_t colour)
{
    auto& m = *static_cast<Memory*>(context);
    uint8_t* p = &m.rgb[3 * (static_cast<size_t>(y) * m.width + x)];
    p[0] = static_cast<uint8_t>(colour);
    p[1] = static_cast<uint8_t>(colour >> 8);
    p[2] = static_cast<uint8_t>(colour >> 16);
}

bool OnePicture(void* context, uint32_t) { return ++static_cast<Memory*>(context)->waits == 1; }
uint32_t Seed(void* context) { return static_cast<Memory*>(context)->seed; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fputs("usage: plain_render WIDTH HEIGHT SEED OUTPUT.png\n", stderr);
        return 2;
    }
    const int32_t width = std::atoi(argv[1]);
    const int32_t height = std::atoi(argv[2]);
    Memory memory{width, static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                  std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    RunPictureLoop(PictureSettings{Rect{0, 0, width, height}, false, nullptr},
                   PicturePlatform{&memory, PixelSink{&memory, &SetPixel}, &OnePicture, &Seed, nullptr});

    std::FILE* file = std::fopen(argv[4], "wb");
    if (file == nullptr) return 1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) return 1;
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y) png_write_row(png, &memory.rgb[3 * static_cast<size_t>(y) * width]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 ? 0 : 1;
}
