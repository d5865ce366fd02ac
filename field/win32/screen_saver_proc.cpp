// The saver's own window procedure, exported by name: creation makes the
// surfaces, the first erase or paint starts the drawing, paints repaint from the
// back buffers, destruction stops everything. The rest goes to the frame.
#include "field/win32/screen_saver_proc.h"

#include "field/win32/surfaces.h"
#include "frame/win32/closing.h"

extern "C" LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        if (!InitSurfaces(window)) {
            MessageBeep(0);
        }
        return 0;
    case WM_ERASEBKGND:
        BeginDrawingOnce();
        if (!SurfacesReady()) {
            // The device context the platform erases with, since ours may be missing.
            KeepBlack(window, reinterpret_cast<HDC>(wParam));
            return 1;
        }
        return 0;
    case WM_PAINT:
        BeginDrawingOnce();
        if (SurfacesReady()) {
            PresentBackBuffer();
        } else {
            // Without back buffers the window is kept black through the paint's
            // own device context, which validates it, so that the paint is not
            // asked for again and again.
            PAINTSTRUCT paint;
            if (HDC dc = BeginPaint(window, &paint)) {
                KeepBlack(window, dc);
                EndPaint(window, &paint);
            } else {
                ValidateRect(window, nullptr);
            }
        }
        return 0;
    case WM_TIMER:
        if (gSurfaces.flow != nullptr) {
            gSurfaces.flow->onTimer(wParam);
            return 0;
        }
        return DefaultSaverProc(window, message, wParam, lParam);
    case WM_DESTROY:
        StopDrawing();  // forgets the surfaces too: a later window starts afresh
        return 0;
    default:
        return DefaultSaverProc(window, message, wParam, lParam);
    }
}
