// The saver's icon, drawn by the saver's own picture loop: one picture of a fixed
// seed, shrunk to 32 x 32 and quantised to the 16 standard VGA colours, written
// as a .ico file. A host build tool; it must stay free of <windows.h> and give
// the same bytes on every run.
//   make_icon OUTPUT.ico
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "field/picture_loop.h"
#include "tools/render/output_file.h"

namespace {

constexpr uint32_t kIconSeed = 13;  // picks the picture: chosen by eye among the first seeds
constexpr int32_t kIconSize = 32;        // pixels
constexpr int32_t kSamplesPerPixel = 8;  // field pixels per icon pixel, each way
constexpr int32_t kFieldSize = kIconSize * kSamplesPerPixel;  // pixels
constexpr int32_t kIconColours = 16;
constexpr uint32_t kIconHeaderSize = 6;   // bytes of ICONDIR
constexpr uint32_t kIconEntrySize = 16;   // bytes of ICONDIRENTRY
constexpr uint32_t kInfoHeaderSize = 40;  // bytes of BITMAPINFOHEADER
constexpr uint32_t kColourRowBytes = kIconSize / 2;  // 4 bits per pixel
constexpr uint32_t kMaskRowBytes = 4;                // 1 bit per pixel, DWORD-aligned

struct Rgb {
    int32_t red;
    int32_t green;
    int32_t blue;
};

// The standard 16-colour palette, in the order of 16-colour icons.
constexpr Rgb kVgaColours[kIconColours] = {
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

uint8_t NearestVgaColour(const Rgb& colour)
{
    uint8_t best = 0;
    int32_t bestDistance = INT32_MAX;
    for (int32_t i = 0; i < kIconColours; ++i) {
        const int32_t dr = colour.red - kVgaColours[i].red;
        const int32_t dg = colour.green - kVgaColours[i].green;
        const int32_t db = colour.blue - kVgaColours[i].blue;
        const int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<uint8_t>(i);
        }
    }
    return best;
}

// The loop's memory target for one true-colour picture of the field.
struct FieldArea {
    std::vector<uint32_t> colours = std::vector<uint32_t>(kFieldSize * kFieldSize);
    uint32_t seed;
    int32_t waits = 0;
};

void SetFieldPixel(void* context, int32_t x, int32_t y, uint32_t colour)
{
    static_cast<FieldArea*>(context)->colours[y * kFieldSize + x] = colour;
}

// The start delay passes; the pause after the first picture ends the loop.
bool PassStartDelayOnly(void* context, uint32_t) { return ++static_cast<FieldArea*>(context)->waits == 1; }

uint32_t SeedAsTickCount(void* context) { return static_cast<FieldArea*>(context)->seed; }

// Colour indices, top row first: the saver's first true-colour picture of the
// seed, each icon pixel the mean of its field pixels.
std::vector<uint8_t> DrawIconPixels(uint32_t seed)
{
    FieldArea area{.seed = seed};
    const PictureSettings settings{Rect{0, 0, kFieldSize, kFieldSize}, false, nullptr};
    RunPictureLoop(settings, PicturePlatform{&area, PixelSink{&area, &SetFieldPixel}, &PassStartDelayOnly, &SeedAsTickCount, nullptr});

    std::vector<uint8_t> pixels(kIconSize * kIconSize);
    for (int32_t row = 0; row < kIconSize; ++row) {
        for (int32_t column = 0; column < kIconSize; ++column) {
            Rgb sum = {0, 0, 0};
            for (int32_t sy = 0; sy < kSamplesPerPixel; ++sy) {
                for (int32_t sx = 0; sx < kSamplesPerPixel; ++sx) {
                    const uint32_t colour =
                        area.colours[(row * kSamplesPerPixel + sy) * kFieldSize + column * kSamplesPerPixel + sx];
                    sum.red += colour & 0xFF;
                    sum.green += colour >> 8 & 0xFF;
                    sum.blue += colour >> 16 & 0xFF;
                }
            }
            constexpr int32_t kSamples = kSamplesPerPixel * kSamplesPerPixel;
            pixels[row * kIconSize + column] =
                NearestVgaColour({sum.red / kSamples, sum.green / kSamples, sum.blue / kSamples});
        }
    }
    return pixels;
}

void PutWord(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutDword(std::vector<uint8_t>& out, uint32_t value)
{
    PutWord(out, value & 0xFFFF);
    PutWord(out, value >> 16);
}

// One 32 x 32, 4-bit image: the directory, then the DIB with its colour table,
// the colour bits bottom row first and an all-opaque mask.
std::vector<uint8_t> EncodeIcon(const std::vector<uint8_t>& pixels)
{
    const uint32_t colourBytes = kColourRowBytes * kIconSize;
    const uint32_t maskBytes = kMaskRowBytes * kIconSize;
    const uint32_t imageBytes = kInfoHeaderSize + 4 * kIconColours + colourBytes + maskBytes;

    std::vector<uint8_t> out;
    PutWord(out, 0);  // reserved
    PutWord(out, 1);  // an icon, not a cursor
    PutWord(out, 1);  // one image
    out.push_back(kIconSize);
    out.push_back(kIconSize);
    out.push_back(kIconColours);
    out.push_back(0);
    PutWord(out, 1);  // planes
    PutWord(out, 4);  // bits per pixel
    PutDword(out, imageBytes);
    PutDword(out, kIconHeaderSize + kIconEntrySize);

    PutDword(out, kInfoHeaderSize);
    PutDword(out, kIconSize);
    PutDword(out, 2 * kIconSize);  // colour bits and mask
    PutWord(out, 1);
    PutWord(out, 4);
    PutDword(out, 0);  // BI_RGB
    PutDword(out, colourBytes + maskBytes);
    PutDword(out, 0);
    PutDword(out, 0);
    PutDword(out, 0);
    PutDword(out, 0);
    for (const Rgb& colour : kVgaColours) {
        out.push_back(static_cast<uint8_t>(colour.blue));
        out.push_back(static_cast<uint8_t>(colour.green));
        out.push_back(static_cast<uint8_t>(colour.red));
        out.push_back(0);
    }
    for (int32_t row = kIconSize - 1; row >= 0; --row) {
        for (int32_t column = 0; column < kIconSize; column += 2) {
            const uint8_t* pair = &pixels[row * kIconSize + column];
            out.push_back(static_cast<uint8_t>(pair[0] << 4 | pair[1]));
        }
    }
    out.insert(out.end(), maskBytes, 0);
    return out;
}

bool WriteIcon(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    OutputFile output;
    if (!OpenOutput(output, path, error)) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), output.file) != bytes.size()) {
        error = CannotWrite(path, std::strerror(errno));
        return false;
    }
    return CommitOutput(output, error);
}

void PrintUsage(std::FILE* stream)
{
    std::fputs("usage: make_icon OUTPUT.ico\n"
               "Writes the saver's 32 x 32, 16-colour icon, drawn from its own field.\n",
               stream);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintUsage(stdout);
        return 0;
    }
    if (argc < 2 || argv[1][0] == '\0') {
        std::fputs("make_icon: missing OUTPUT.ico\n", stderr);
        return 2;
    }
    if (argv[1][0] == '-') {
        std::fprintf(stderr, "make_icon: unknown option %s\n", argv[1]);
        return 2;
    }
    if (argc > 2) {
        std::fprintf(stderr, "make_icon: unexpected argument %s\n", argv[2]);
        return 2;
    }
    std::string error;
    if (!WriteIcon(argv[1], EncodeIcon(DrawIconPixels(kIconSeed)), error)) {
        std::fprintf(stderr, "make_icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
