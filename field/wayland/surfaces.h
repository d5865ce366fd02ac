#pragma once
// Each drawing area's pixels on Wayland: two wl_shm buffers (XRGB8888, its
// unused byte 0xFF: ARGB with alpha 0 would be invisible, and some compositors
// read the unused byte as alpha) in one memory file of no name, so nothing is
// left in XDG_RUNTIME_DIR whatever ends the process. The picture is set in the
// buffer the compositor does not hold; a commit shows it and damages only the
// runs set since the last one, and the other buffer, once released, first takes
// those runs from the one shown. A buffer the compositor holds is never written.
// In palette mode the picture sets logical entries in a plane beside them, and
// at each cycling step the free buffer is coloured whole from it and committed.
#include <wayland-client.h>

#include <cstddef>
#include <cstdint>

#include "field/changed_runs.h"
#include "field/entry_plane.h"
#include "palette/recolour.h"

constexpr int32_t kAreaBufferCount = 2;

struct AreaBuffer {
    wl_buffer* buffer;
    uint32_t* pixels;
    bool held;  // attached and not yet released by the compositor
};

struct AreaSurface {
    wl_surface* surface;
    int32_t width;  // device pixels
    int32_t height;
    void* memory;
    size_t memorySize;
    AreaBuffer buffers[kAreaBufferCount];
    int32_t drawn;     // the buffer the picture is set in
    ChangedRuns changed;  // set in the drawn buffer since the last commit
    ChangedRuns missing;  // what the drawn buffer lacks of the one shown
    wl_callback* frame;    // the compositor's go-ahead for the next commit, while awaited
    EntryPlane plane;      // palette mode: the logical entries (SetPlaneEntry their sink); else none
};

// Black buffers of the size for surface, the first attached whole and committed
// (with what else the caller set on the surface), and with withEntries the
// plane of entries. False when no memory can be had.
bool CreateAreaSurface(wl_shm* shm, wl_surface* surface, int32_t width, int32_t height, bool withEntries,
                       AreaSurface& area);
// Frees the buffers; the surface itself stays the caller's.
void DestroyAreaSurface(AreaSurface& area);

// Whether pixels can be set now: the drawn buffer is not held (it is brought up
// to date with the shown one first).
bool AreaWritable(AreaSurface& area);

// The core's pixel sink, for an area that is writable: sets a pixel (area
// coordinates) of the drawn buffer and notes it.
void SetBufferPixel(void* area, int32_t x, int32_t y, uint32_t colour);

// Palette mode: colours the free buffer whole from the entries through words
// (XRGB8888) and commits it, all of it damaged; false, doing nothing, while the
// compositor holds that buffer or has not asked for the next frame.
bool RecolourAndCommit(AreaSurface& area, const uint32_t (&words)[kShownWords]);

// Commits what changed, as its runs' damage, when the compositor is ready for a
// frame; nothing when nothing changed.
void CommitChanges(AreaSurface& area);
