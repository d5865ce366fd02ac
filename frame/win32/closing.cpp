// Closing on input and the password check: the last layer of the saver's window
// procedure before DefWindowProcA. It turns key presses, clicks and mouse travel
// into close requests and lets a close through only when the platform's password
// verifier agrees. It never loads a verifier from anywhere but the system
// directory, and never closes or hides the cursor in preview.
#include "frame/win32/closing.h"

#include "common/win32/running_flag.h"
#include "common/win32/system_module.h"
#include "frame/pointer_travel.h"

namespace {

constexpr char kDesktopKey[] = "Control Panel\\Desktop";
constexpr char kUsePasswordValue[] = "ScreenSaveUsePassword";
constexpr char kVerifierFile[] = "PASSWORD.CPL";
constexpr char kVerifierRoutine[] = "VerifyScreenSavePwd";

// Any type, read by its bytes into a word that starts at zero; more than four
// bytes fails the read.
bool PasswordSettingIsOn(HKEY desktop)
{
    DWORD setting = 0;
    DWORD size = sizeof(setting);
    LONG status = RegQueryValueExA(desktop, kUsePasswordValue, nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(&setting), &size);
    return status == ERROR_SUCCESS && setting != 0;
}

}  // namespace

LRESULT DefaultSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (gFrame.isPreview || gFrame.closeConfirmed) return DefWindowProcA(window, message, wParam, lParam);

    switch (message) {
    case WM_CLOSE:
        if (!ConfirmClose(window)) {
            // Measure later movement from where the cursor is now, so the mouse
            // that was just used (or is still drifting) does not re-close at once.
            POINT position;
            if (GetCursorPos(&position)) gFrame.lastCursorPos = position;
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    case kPasswordCheckMessage:
        return gFrame.verifyPassword ? gFrame.verifyPassword(window) : TRUE;
    }

    // The verifier's dialog gets the input while it is up.
    if (gFrame.checkingPassword) return DefWindowProcA(window, message, wParam, lParam);

    switch (message) {
    case WM_SHOWWINDOW:
        if (wParam) HideCursor();
        break;
    case WM_SETCURSOR:
        HideCursor();
        return 1;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        PostMessageA(window, WM_CLOSE, 0, 0);
        break;
    case WM_MOUSEMOVE: {
        // The real cursor, not lParam: the window may not cover the screen, and
        // a message can be synthesised. Small drift adds up until it passes.
        POINT position;
        if (GetCursorPos(&position) &&
            PointerTravelEnds(gFrame.lastCursorPos.x, gFrame.lastCursorPos.y, position.x, position.y)) {
            PostMessageA(window, WM_CLOSE, 0, 0);
            gFrame.lastCursorPos = position;
        }
        break;
    }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool ConfirmClose(HWND window)
{
    // A close re-entered through the dialog's own message loop.
    if (gFrame.checkingPassword) return false;

    if (!gFrame.verifyPassword) {
        gFrame.closeConfirmed = true;
        return true;
    }

    // The input that dismissed a failed dialog keeps posting closes for a moment;
    // those must not open the dialog again at once.
    const DWORD now = GetTickCount();
    if (gFrame.lastPasswordCheck == kNeverChecked ||
        TickSince(gFrame.lastPasswordCheck, now) >= kPasswordRecheckDelayMs) {
        gFrame.checkingPassword = true;
        MSG pending;
        PeekMessageA(&pending, window, WM_TIMER, WM_TIMER, PM_REMOVE | PM_NOYIELD);
        PeekMessageA(&pending, window, WM_TIMER, WM_TIMER, PM_REMOVE | PM_NOYIELD);
        gFrame.closeConfirmed = SendMessageA(window, kPasswordCheckMessage, 0, 0) != 0;
        gFrame.checkingPassword = false;
        if (!gFrame.closeConfirmed) HideCursor();
        gFrame.lastPasswordCheck = GetTickCount();
    }
    return gFrame.closeConfirmed;
}

void LoadPasswordCheck()
{
    if (gFrame.passwordModule) UnloadPasswordCheck();

    HKEY desktop;
    if (RegOpenKeyA(HKEY_CURRENT_USER, kDesktopKey, &desktop) != ERROR_SUCCESS) return;

    if (PasswordSettingIsOn(desktop)) {
        gFrame.passwordModule = LoadSystemModule(kVerifierFile);
        if (gFrame.passwordModule) {
            gFrame.verifyPassword = reinterpret_cast<VerifyScreenSavePwdProc>(
                reinterpret_cast<void*>(GetProcAddress(gFrame.passwordModule, kVerifierRoutine)));
            if (gFrame.verifyPassword)
                SetScreenSaverRunning(TRUE);
            else
                UnloadPasswordCheck();
        }
    }
    RegCloseKey(desktop);
}

void UnloadPasswordCheck()
{
    if (!gFrame.passwordModule) return;
    FreeLibrary(gFrame.passwordModule);
    gFrame.passwordModule = nullptr;
    if (gFrame.verifyPassword) {
        gFrame.verifyPassword = nullptr;
        SetScreenSaverRunning(FALSE);
    }
}
