/*
 * Keeps the pixels of each drawing area in an XImage and copies them to the window.
 * CreateAreaImage tries a shared memory segment first and falls back to heap memory; image.shared
 * then decides how PutPart sends and how DestroyAreaImage frees. Pixels arrive in two ways:
 * SetAreaPixel writes one and notes it for SendChanges, while RecolourAndSend rewrites the whole
 * image from its entry plane. A shared whole send sets image.sending, which blocks the next one
 * until NoteSendComplete clears it. The pixel and send calls need a created image;
 * RepaintFromImages and DestroyAreaImage accept a null one.
 */
#include "field/x11/surfaces.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "field/picture_loop.h"
#include "palette/recolour.h"

namespace {

// Xlib hands an error handler no pointer of the caller's, so the result comes back through this
// global.
bool attachFailed = false;

int NoteAttachFailure(Display*, XErrorEvent*)
{
    attachFailed = true;
    return 0;
}

// The server attaches the segment while the connection is synchronised, so
// that the removal mark can follow at once.
bool AttachSegment(Display* display, XShmSegmentInfo& segment)
{
    // X errors arrive late. This first sync delivers those of earlier requests to the previous
    // handler; the second, after XShmAttach, makes sure a refusal arrives while NoteAttachFailure
    // is still installed.
    XSync(display, False);
    attachFailed = false;
    XErrorHandler previous = XSetErrorHandler(NoteAttachFailure);
    const bool attached = XShmAttach(display, &segment) != 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    return attached && !attachFailed;
}

bool CreateSharedImage(Display* display, Visual* visual, int depth, int width, int height, AreaImage& out)
{
    XShmSegmentInfo& segment = out.segment;
    XImage* image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) return false;
    // The size uses the bytes_per_line that Xlib chose, row padding included, so the image has to
    // exist before its segment.
    segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height),
                           IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return false;
    }
    image->data = segment.shmaddr;
    segment.readOnly = True;
    const bool attached = AttachSegment(display, segment);
    // Marked whether or not the attach worked: the segment lasts while a side has it attached, and
    // after a failure the shmdt below lets it go.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        shmdt(segment.shmaddr);
        // The mapping is gone, so the image must not keep a pointer to it when it is destroyed.
        image->data = nullptr;
        XDestroyImage(image);
        return false;
    }
    out.image = image;
    out.shared = true;
    return true;
}

bool CreatePlainImage(Display* display, Visual* visual, int depth, int width, int height, AreaImage& out)
{
    // Rows are padded to 32 bits, and the 0 lets Xlib work out bytes_per_line, which then sizes
    // the buffer.
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) return false;
    image->data =
        static_cast<char*>(std::calloc(static_cast<size_t>(image->bytes_per_line), static_cast<size_t>(height)));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return false;
    }
    // Pixels are stored as this machine stores integers; Xlib converts on the way.
    image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    out.image = image;
    out.shared = false;
    return true;
}

// The part is in window coordinates and must lie within image.area. With an area whose left is
// 1920, a part starting at 2000 is read from column 80 of the image and put at 2000 in the window.
void PutPart(Display* display, Drawable drawable, GC gc, const AreaImage& image, const Rect& part,
             bool tellWhenDone = false)
{
    const int sx = part.left - image.area.left;
    const int sy = part.top - image.area.top;
    const unsigned w = static_cast<unsigned>(RectWidth(part));
    const unsigned h = static_cast<unsigned>(RectHeight(part));
    if (image.shared) {
        XShmPutImage(display, drawable, gc, image.image, sx, sy, part.left, part.top, w, h, tellWhenDone);
    } else {
        XPutImage(display, drawable, gc, image.image, sx, sy, part.left, part.top, w, h);
    }
}

// Rectangles that lie apart give left >= right or top >= bottom. Check with IsEmpty before casting
// the width or height to unsigned, where a negative one would become huge.
Rect Intersection(const Rect& a, const Rect& b)
{
    return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

bool CanShareImages(Display* display)
{
    if (!XShmQueryExtension(display)) return false;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    // Only a Unix-domain socket counts: a TCP connection, even to localhost, may be a tunnel to a
    // server on another machine.
    return address.ss_family == AF_UNIX;
}

bool CreateAreaImage(Display* display, Visual* visual, int depth, bool share, const Rect& area,
                     const PixelFormat* format, bool withEntries, AreaImage& image)
{
    // Whatever the struct held is overwritten, not freed, so an earlier image has to be destroyed
    // first.
    image = AreaImage{};
    image.area = area;
    image.format = format;
    const int width = RectWidth(area);
    const int height = RectHeight(area);
    if (withEntries && !CreateEntryPlane(image.plane, width, height)) return false;
    // Zero is black both ways: no TrueColor channel lit, and the palette's first static colour.
    if ((share && CreateSharedImage(display, visual, depth, width, height, image)) ||
        CreatePlainImage(display, visual, depth, width, height, image)) {
        return true;
    }
    DestroyEntryPlane(image.plane);
    return false;
}

void DestroyAreaImage(Display* display, AreaImage& image)
{
    if (image.image == nullptr) return;
    if (image.shared) {
        XShmDetach(display, &image.segment);
        // Waits until the server has handled the pending puts and the detach before this side
        // unmaps the segment.
        XSync(display, False);
        shmdt(image.segment.shmaddr);
        image.image->data = nullptr;
    }
    XDestroyImage(image.image);  // frees the data of a plain image
    image.image = nullptr;
    DestroyEntryPlane(image.plane);
}

bool RecolourAndSend(Display* display, Drawable drawable, GC gc, AreaImage& image, const uint32_t (&words)[256])
{
    // The server may still be reading the segment; writing now could show a mix of two palettes.
    if (image.sending) return false;
    XImage* xi = image.image;
    const size_t width = static_cast<size_t>(xi->width);
    // Rows without padding, such as 1920 pixels in 7680 bytes, are recoloured in one run;
    // otherwise each row starts at its own bytes_per_line offset, while the entries stay packed by
    // width.
    if (static_cast<size_t>(xi->bytes_per_line) == width * sizeof(uint32_t)) {
        RecolourRows(image.plane.entries, width * static_cast<size_t>(xi->height), words,
                     reinterpret_cast<uint32_t*>(xi->data));
    } else {
        for (int y = 0; y < xi->height; ++y) {
            RecolourRows(image.plane.entries + static_cast<size_t>(y) * width, width, words,
                         reinterpret_cast<uint32_t*>(xi->data + static_cast<ptrdiff_t>(y) * xi->bytes_per_line));
        }
    }
    PutPart(display, drawable, gc, image, image.area, image.shared);
    // XPutImage has taken its copy of a plain image by the time it returns, so only a shared one
    // has to wait for the completion event.
    image.sending = image.shared;
    return true;
}

void NoteSendComplete(AreaImage* images, int count, const XShmCompletionEvent& done)
{
    for (int i = 0; i < count; ++i) {
        // A plain image may hold a leftover segment from a failed shared attempt, hence the test
        // of shared before the ids are compared.
        if (images[i].shared && images[i].segment.shmseg == done.shmseg) images[i].sending = false;
    }
}

// x and y are not checked against the image, so the caller must keep them inside the area. Pixels
// of 32, 16 and 8 bits are stored directly in the machine's byte order; other sizes, such as 24,
// go through the slower XPutPixel.
void SetAreaPixel(void* context, int32_t x, int32_t y, uint32_t colour)
{
    auto& image = *static_cast<AreaImage*>(context);
    XImage* xi = image.image;
    const uint32_t pixel = image.format ? TrueColourPixel(*image.format, colour) : PaletteColourEntry(colour);
    char* row = xi->data + static_cast<ptrdiff_t>(y) * xi->bytes_per_line;
    switch (xi->bits_per_pixel) {
    case 32: reinterpret_cast<uint32_t*>(row)[x] = pixel; break;
    case 16: reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(pixel); break;
    case 8: reinterpret_cast<uint8_t*>(row)[x] = static_cast<uint8_t>(pixel); break;
    default: XPutPixel(xi, x, y, pixel); break;
    }
    NoteChangedPixel(image.changed, x, y);
}

void SendChanges(Display* display, Drawable drawable, GC gc, AreaImage& image)
{
    // Runs are noted in area coordinates and PutPart wants window ones: in an area at left 1920, a
    // run from 10 to 14 is sent as 1930 to 1934.
    const Point at = {image.area.left, image.area.top};
    for (int32_t i = 0; i < image.changed.count; ++i) {
        const Rect& r = image.changed.runs[i];
        PutPart(display, drawable, gc, image, Rect{r.left + at.x, r.top + at.y, r.right + at.x, r.bottom + at.y});
    }
    ClearChangedRuns(image.changed);
}

void RepaintFromImages(Display* display, Drawable drawable, GC gc, AreaImage* images, int count, const Rect& part)
{
    // Starts as the whole part and loses each rectangle an image covers; what remains is filled
    // black. An area without an image is skipped, so it stays in the region and is blackened too.
    Region outside = XCreateRegion();
    XRectangle whole = {static_cast<short>(part.left), static_cast<short>(part.top),
                        static_cast<unsigned short>(RectWidth(part)), static_cast<unsigned short>(RectHeight(part))};
    XUnionRectWithRegion(&whole, outside, outside);
    for (int i = 0; i < count; ++i) {
        const Rect shown = Intersection(part, images[i].area);
        if (images[i].image == nullptr || IsEmpty(shown)) continue;
        PutPart(display, drawable, gc, images[i], shown);
        Region area = XCreateRegion();
        XRectangle r = {static_cast<short>(shown.left), static_cast<short>(shown.top),
                        static_cast<unsigned short>(RectWidth(shown)), static_cast<unsigned short>(RectHeight(shown))};
        XUnionRectWithRegion(&r, area, area);
        XSubtractRegion(outside, area, outside);
        XDestroyRegion(area);
    }
    if (!XEmptyRegion(outside)) {
        XSetRegion(display, gc, outside);
        XFillRectangle(display, drawable, gc, part.left, part.top, static_cast<unsigned>(RectWidth(part)),
                       static_cast<unsigned>(RectHeight(part)));
        // The same GC serves the image puts, which would be clipped to this region if it stayed
        // set.
        XSetClipMask(display, gc, None);
    }
    XDestroyRegion(outside);
}
