#pragma once
// Writing a still as a PNG file, compressed on many threads. The image data is
// cut into pieces of rows that are filtered and deflated (by libdeflate)
// independently, and joined into the one zlib stream PNG asks for; the pieces
// depend on the image alone, so the file is the same for every number of
// threads.
#include <string>

#include "tools/render/progress.h"
#include "tools/render/render_picture.h"

// 8-bit RGB with each row's filter chosen by libpng's default rule, or 8-bit
// indexed, unfiltered as libpng leaves it, with the image's palette. All or nothing; on failure
// returns false with a message. Advances progress.done by one a row.
bool WritePngFile(const std::string& path, const RenderedImage& image, int32_t jobs, Progress& progress,
                  std::string& error);
