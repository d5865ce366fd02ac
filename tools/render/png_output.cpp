#include "tools/render/png_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kBitDepth = 8;
constexpr mode_t kCreateMode = 0666;  // before the umask, as fopen would create it

struct PngFailure {
    char message[200];
};

void OnPngError(png_structp png, png_const_charp message)
{
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng leaves this frame by longjmp on error, so nothing in it may need a
// destructor; the palette is copied into a plain array for the same reason.
bool EncodePng(std::FILE* file, const RenderedImage& image, PngFailure& failure)
{
    png_color palette[PNG_MAX_PALETTE_LENGTH] = {};
    const int paletteSize = static_cast<int>(image.palette.size());
    for (int i = 0; i < paletteSize && i < PNG_MAX_PALETTE_LENGTH; ++i) {
        palette[i] = png_color{image.palette[i].peRed, image.palette[i].peGreen, image.palette[i].peBlue};
    }
    const size_t stride = static_cast<size_t>(image.width) * (image.paletteMode ? 1 : 3);
    const png_byte* pixels = image.pixels.data();

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
    if (png == nullptr) {
        std::snprintf(failure.message, sizeof failure.message, "cannot start the PNG encoder");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), kBitDepth,
                 image.paletteMode ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.paletteMode) {
        png_set_PLTE(png, info, palette, paletteSize);
    }
    png_write_info(png, info);
    for (int32_t y = 0; y < image.height; ++y) {
        png_write_row(png, pixels + static_cast<size_t>(y) * stride);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string DirectoryOf(const std::string& path)
{
    const std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? "." : parent;
}

std::string CannotWrite(const std::string& path, const std::string& why) { return "cannot write '" + path + "': " + why; }

}  // namespace

bool OutputLooksWritable(const std::string& path, std::string& error)
{
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        error = CannotWrite(path, "it is a directory");
        return false;
    }
    const std::string directory = DirectoryOf(path);
    if (access(directory.c_str(), W_OK | X_OK) != 0) {
        error = CannotWrite(path, std::strerror(errno));
        return false;
    }
    return true;
}

bool WritePngFile(const std::string& path, const RenderedImage& image, std::string& error)
{
    std::string temporary = DirectoryOf(path) + "/.fenwarth-render-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = CannotWrite(path, std::strerror(errno));
        return false;
    }
    // mkstemp makes the file private; give it the permissions a plain create would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, kCreateMode & ~mask);

    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = CannotWrite(path, std::strerror(errno));
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    PngFailure failure{};
    const bool encoded = EncodePng(file, image, failure);
    const bool flushed = encoded && std::fflush(file) == 0 && std::ferror(file) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !flushed || !closed) {
        error = CannotWrite(path, !encoded ? failure.message : std::strerror(flushed ? errno : flushError));
        unlink(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = CannotWrite(path, std::strerror(errno));
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
