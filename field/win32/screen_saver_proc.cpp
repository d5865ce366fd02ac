// The saver's own window procedure, exported by name: creation makes the
// surfaces, the first erase or paint starts the drawing, paints repaint from the
// back buffer, destruction stops everything. The rest goes to the frame.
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
        return 0;
    case WM_PAINT:
        BeginDrawingOnce();
        if (SurfacesReady()) {
            PresentBackBuffer();
        } else {
            // Without a back buffer the window is kept black, and validated so
            // that the paint is not asked for again and again.
            if (gSurfaces.screenDC != nullptr) {
                FillRect(gSurfaces.screenDC, &gSurfaces.clientRect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            }
            ValidateRect(window, nullptr);
        }
        return 0;
    case WM_DESTROY:
        StopDrawing();
        gSurfaces.drawingStarted = false;
        return 0;
    default:
        return DefaultSaverProc(window, message, wParam, lParam);
    }
}
