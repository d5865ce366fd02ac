#include "field/entry_plane.h"

#include <cstddef>
#include <cstdlib>

#include "field/picture_loop.h"

bool CreateEntryPlane(EntryPlane& plane, int32_t width, int32_t height)
{
    plane = EntryPlane{};
    if (width <= 0 || height <= 0) return false;
    plane.entries = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width), static_cast<size_t>(height)));
    if (plane.entries == nullptr) return false;
    plane.width = width;
    plane.height = height;
    return true;
}

void DestroyEntryPlane(EntryPlane& plane)
{
    std::free(plane.entries);
    plane = EntryPlane{};
}

void SetPlaneEntry(void* context, int32_t x, int32_t y, uint32_t colour)
{
    auto& plane = *static_cast<EntryPlane*>(context);
    plane.entries[static_cast<size_t>(y) * static_cast<size_t>(plane.width) + static_cast<size_t>(x)] =
        static_cast<uint8_t>(PaletteColourEntry(colour));
}
