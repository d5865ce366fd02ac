// A computer-based-training hook that refuses to let a window of the saver's
// class be created, installed system-wide by the probe: the way to make the
// saver's window creation fail from another program. Each refusal leaves a
// file "refused-<pid>.txt" in the directory named by FENWARTH_E2E_TRACE_DIR (a
// Windows path), so the tests can see the hook really ran in the saver.
#include <windows.h>

#include <cstdio>

namespace {

constexpr char kSaverClassName[] = "WindowsScreenSaverClass";

void LeaveTrace()
{
    char directory[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("FENWARTH_E2E_TRACE_DIR", directory, sizeof(directory));
    if (length == 0 || length >= sizeof(directory)) return;
    char path[MAX_PATH + 32];
    std::snprintf(path, sizeof(path), "%s\\refused-%lu.txt", directory, GetCurrentProcessId());
    HANDLE trace = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (trace != INVALID_HANDLE_VALUE) CloseHandle(trace);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK RefuseSaverWindow(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        char className[64] = "";
        GetClassNameA(reinterpret_cast<HWND>(wParam), className, sizeof(className));
        if (lstrcmpA(className, kSaverClassName) == 0) {
            LeaveTrace();
            return 1;  // creation refused
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
