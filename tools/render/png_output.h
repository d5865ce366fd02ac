#pragma once
// Writing the rendered area as a PNG file, all or nothing: the file appears under
// its name only once it is complete.
#include <string>

#include "tools/render/render_picture.h"

// A quick look before a long render: false, with a message, when the file
// certainly cannot be written (no such directory, not writable, a directory).
bool OutputLooksWritable(const std::string& path, std::string& error);

// 8-bit RGB, or 8-bit indexed with the image's palette. Writes a temporary file
// in the same directory and renames it into place; on failure removes it and
// returns false with a message.
bool WritePngFile(const std::string& path, const RenderedImage& image, std::string& error);
