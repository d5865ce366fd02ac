// The X11 tests' hands on the server, playing the screen-saver daemon's part
// and a person's eyes:
//   x11_probe hold W H X Y   makes a mapped override-redirect window of the
//                            screen's visual, redirected by Composite where the
//                            server has it (so its pixels are kept off every
//                            head), prints its id in hex and keeps it until stdin
//                            ends; a line "destroy" destroys it first
//   x11_probe monitors [*]WxH+X+Y...
//                            defines RandR monitors (* the primary), the first in
//                            place of the screen's own, prints "ready" and keeps
//                            them until stdin ends (they go with the connection)
//   x11_probe snap WINDOW OUT.ppm
//                            writes what WINDOW (an id, or "root") shows as 8-bit
//                            RGB: TrueColor channels widened to 8 bits, palette
//                            pixels read through the installed colormap
//   x11_probe clear WINDOW   clears the window to its background and has the
//                            server send Expose for all of it, as an uncovering does
//   x11_probe close WINDOW   asks the window's client to close it, as a window
//                            manager does (WM_DELETE_WINDOW)
//   x11_probe colormaps WINDOW
//                            prints "window W installed I default D", the
//                            window's colormap attribute, the installed map and
//                            the screen's default
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xrandr.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

bool failed = false;
int NoteError(Display*, XErrorEvent*)
{
    failed = true;
    return 0;
}

Window ParseWindow(Display* display, const char* text)
{
    if (std::strcmp(text, "root") == 0) return DefaultRootWindow(display);
    return static_cast<Window>(std::strtoul(text, nullptr, 0));
}

int Hold(Display* display, int width, int height, int x, int y)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    const Window window = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    int event = 0;
    int error = 0;
    if (XCompositeQueryExtension(display, &event, &error)) {
        XCompositeRedirectWindow(display, window, CompositeRedirectAutomatic);
    }
    XMapWindow(display, window);
    XSync(display, False);
    std::printf("0x%lx\n", window);
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "destroy") {
            XDestroyWindow(display, window);
            XSync(display, False);
            std::printf("destroyed\n");
            std::fflush(stdout);
        }
    }
    return 0;
}

int Monitors(Display* display, int count, char** geometries)
{
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    if (resources == nullptr || resources->noutput == 0) return 1;
    for (int i = 0; i < count; ++i) {
        const char* geometry = geometries[i];
        const bool primary = geometry[0] == '*';
        int width = 0;
        int height = 0;
        int x = 0;
        int y = 0;
        if (std::sscanf(geometry + (primary ? 1 : 0), "%dx%d+%d+%d", &width, &height, &x, &y) != 4) return 2;
        // A monitor that takes the screen's output replaces the one the server made for it.
        XRRMonitorInfo* monitor = XRRAllocateMonitor(display, i == 0 ? 1 : 0);
        if (i == 0) monitor->outputs[0] = resources->outputs[0];
        monitor->name = XInternAtom(display, ("fenwarth-test-" + std::to_string(i)).c_str(), False);
        monitor->primary = primary;
        monitor->x = x;
        monitor->y = y;
        monitor->width = width;
        monitor->height = height;
        monitor->mwidth = width / 4;  // millimetres: any plausible size
        monitor->mheight = height / 4;
        XRRSetMonitor(display, root, monitor);
        XRRFreeMonitors(monitor);
    }
    XRRFreeScreenResources(resources);
    XSync(display, False);
    if (failed) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

Colormap InstalledColormap(Display* display)
{
    int count = 0;
    Colormap* maps = XListInstalledColormaps(display, DefaultRootWindow(display), &count);
    const Colormap installed = count > 0 ? maps[0] : None;
    XFree(maps);
    return installed;
}

uint8_t Widened(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long top = mask >> shift;
    return static_cast<uint8_t>((((pixel & mask) >> shift) * 255 + top / 2) / top);
}

// The window's own pixels: its Composite pixmap when it has one, else the window itself.
XImage* WindowImage(Display* display, Window window, const XWindowAttributes& a)
{
    failed = false;
    const Pixmap pixmap = XCompositeNameWindowPixmap(display, window);
    XSync(display, False);
    XImage* image = nullptr;
    if (!failed) {
        image = XGetImage(display, pixmap, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                          AllPlanes, ZPixmap);
        XFreePixmap(display, pixmap);
        XSync(display, False);
    }
    if (image == nullptr) {
        image = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                          AllPlanes, ZPixmap);
    }
    return image;
}

int Snap(Display* display, Window window, const char* path)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a)) return 1;
    XImage* image = WindowImage(display, window, a);
    if (image == nullptr) return 1;
    std::vector<XColor> colours;
    const bool palette = a.visual->c_class == PseudoColor;
    if (palette) {
        // One request, so the colours are those of one moment.
        colours.resize(static_cast<size_t>(a.visual->map_entries));
        for (size_t i = 0; i < colours.size(); ++i) colours[i].pixel = i;
        XQueryColors(display, InstalledColormap(display), colours.data(), static_cast<int>(colours.size()));
    }
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(a.width) * static_cast<size_t>(a.height) * 3);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            if (palette) {
                const XColor& c = colours[pixel];
                rgb.insert(rgb.end(), {static_cast<uint8_t>(c.red >> 8), static_cast<uint8_t>(c.green >> 8),
                                       static_cast<uint8_t>(c.blue >> 8)});
            } else {
                rgb.insert(rgb.end(), {Widened(pixel, a.visual->red_mask), Widened(pixel, a.visual->green_mask),
                                       Widened(pixel, a.visual->blue_mask)});
            }
        }
    }
    XDestroyImage(image);
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return 1;
    std::fprintf(out, "P6\n%d %d\n255\n", a.width, a.height);
    std::fwrite(rgb.data(), 1, rgb.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}

int Colormaps(Display* display, Window window)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a)) return 1;
    std::printf("window 0x%lx installed 0x%lx default 0x%lx\n", a.colormap, InstalledColormap(display),
                DefaultColormap(display, DefaultScreen(display)));
    return 0;
}

int Clear(Display* display, Window window)
{
    XClearArea(display, window, 0, 0, 0, 0, True);
    XSync(display, False);
    return failed ? 1 : 0;
}

int Close(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x11_probe: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(NoteError);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "hold" && argc == 6) {
        return Hold(display, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    }
    if (command == "monitors" && argc > 2) return Monitors(display, argc - 2, argv + 2);
    if (command == "snap" && argc == 4) return Snap(display, ParseWindow(display, argv[2]), argv[3]);
    if (command == "clear" && argc == 3) return Clear(display, ParseWindow(display, argv[2]));
    if (command == "close" && argc == 3) return Close(display, ParseWindow(display, argv[2]));
    if (command == "colormaps" && argc == 3) return Colormaps(display, ParseWindow(display, argv[2]));
    std::fprintf(stderr, "usage: x11_probe hold W H X Y | monitors [*]WxH+X+Y... | snap WINDOW OUT.ppm | clear WINDOW | close WINDOW |"
                         " colormaps WINDOW\n");
    return 2;
}
