#pragma once
// Each drawing area's picture in client memory: pixels are set there, and only
// what changed reaches the window, through shared memory (MIT-SHM) when the
// server is on this machine and has it, else through the connection. The
// window is never asked for a pixel back.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "common/geometry.h"
#include "field/changed_runs.h"
#include "field/entry_plane.h"
#include "field/x11/pixel_format.h"

struct AreaImage {
    Rect area;  // in window coordinates
    XImage* image;
    XShmSegmentInfo segment;
    bool shared;  // image lives in segment
    const PixelFormat* format;  // null in palette mode: the pixel is the palette entry
    ChangedRuns changed;
    EntryPlane plane;  // palette mode on TrueColor: the logical entries (SetPlaneEntry their sink)
    bool sending;      // a whole shared image is on its way: it must not be written until the server is done
};

// Whether shared images can be had: the extension, and a connection on this
// machine (a server elsewhere would attach a segment of its own host).
bool CanShareImages(Display* display);

// A black image of the area's size in the window's visual and depth, and with
// withEntries a plane of logical entries beside it. The shared segment is
// marked for removal as soon as both sides have attached it, so none is left
// behind, whatever ends the process. False when no memory.
bool CreateAreaImage(Display* display, Visual* visual, int depth, bool share, const Rect& area,
                     const PixelFormat* format, bool withEntries, AreaImage& image);
void DestroyAreaImage(Display* display, AreaImage& image);

// The core's pixel sink: sets a pixel of the area (in area coordinates) and notes it.
void SetAreaPixel(void* image, int32_t x, int32_t y, uint32_t colour);

// Colours the whole image from its entries through the words (the shown
// palette in the image's layout of 32-bit pixels) and sends it whole; false,
// doing nothing, while the last whole send is still being read by the server.
bool RecolourAndSend(Display* display, Drawable drawable, GC gc, AreaImage& image, const uint32_t (&words)[256]);

// The server has read a shared image sent whole (its ShmCompletion event).
void NoteSendComplete(AreaImage* images, int count, const XShmCompletionEvent& done);

// Sends what changed since the last send to the drawable.
void SendChanges(Display* display, Drawable drawable, GC gc, AreaImage& image);

// Paints the part of the drawable (in window coordinates) from the images, and
// what lies outside all of them black (pixel 0). For exposures and the start.
void RepaintFromImages(Display* display, Drawable drawable, GC gc, AreaImage* images, int count, const Rect& part);
