// A password verifier that takes the saver's window class before the saver can:
// loaded as PASSWORD.CPL, it registers "WindowsScreenSaverClass" for the
// program that loads it, so the saver's own registration fails. The way to
// make that failure happen from outside the saver; it answers every check
// with "right".
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        WNDCLASSA squatter = {};
        squatter.lpfnWndProc = DefWindowProcA;
        squatter.hInstance = GetModuleHandleA(nullptr);
        squatter.lpszClassName = "WindowsScreenSaverClass";
        RegisterClassA(&squatter);
    }
    return TRUE;
}

extern "C" __declspec(dllexport) BOOL WINAPI VerifyScreenSavePwd(HWND) { return TRUE; }
