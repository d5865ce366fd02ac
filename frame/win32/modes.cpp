// The entry modes: the command line picks the configure box, a password change,
// or a saver run (full screen or preview), and the mode's result becomes the
// exit status. The whole dispatch runs under the exception guard. Nothing here
// loads a module by a bare name, and no mode leaves a window or a loaded module
// behind.
#include "frame/win32/modes.h"

#include "common/win32/exception_guard.h"
#include "common/win32/frame_state.h"
#include "common/win32/system_module.h"
#include "frame/win32/closing.h"
#include "frame/command_line.h"
#include "frame/win32/saver_window.h"
#include "resources/win32/configure_dialog.h"

namespace {

constexpr char kPasswordChangeFile[] = "MPR.DLL";
constexpr char kPasswordChangeRoutine[] = "PwdChangePasswordA";
constexpr char kPasswordProvider[] = "SCRSAVE";
constexpr int kUnrecognisedStatus = -1;

using PwdChangePasswordProc = DWORD(WINAPI*)(LPCSTR provider, HWND parent, DWORD reserved1, DWORD reserved2);

bool NamesWindow(HWND window) { return window != nullptr && IsWindow(window); }

int Dispatch(const char* commandLine)
{
    const CommandDecision decision = DecideCommand(commandLine);
    switch (decision.mode) {
    case SaverMode::ConfigureNoOwner:
        return ShowConfigureBox(nullptr);
    case SaverMode::ConfigureOwned:
        return ShowConfigureBox(GetForegroundWindow());
    case SaverMode::FullScreen:
        return RunSaver(nullptr);
    case SaverMode::Preview:
        return RunPreview(decision.rest);
    case SaverMode::PasswordChange:
        return RunPasswordChange(decision.rest);
    case SaverMode::Unrecognised:
        break;
    }
    return kUnrecognisedStatus;
}

}  // namespace

HWND ParseWindowHandle(const char* text)
{
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(ParseWindowNumber(text)));
}

int RunPreview(const char* text)
{
    HWND parent = ParseWindowHandle(text);
    if (!NamesWindow(parent)) return kUnrecognisedStatus;
    return RunSaver(parent);
}

int RunPasswordChange(const char* text)
{
    HWND parent = ParseWindowHandle(text);
    if (!NamesWindow(parent)) parent = GetForegroundWindow();
    ChangePassword(parent);
    return 0;
}

void ChangePassword(HWND parent)
{
    HMODULE module = LoadSystemModule(kPasswordChangeFile);
    if (!module) return;
    auto change = reinterpret_cast<PwdChangePasswordProc>(
        reinterpret_cast<void*>(GetProcAddress(module, kPasswordChangeRoutine)));
    if (change) change(kPasswordProvider, parent, 0, 0);
    FreeLibrary(module);
}

int ShowConfigureBox(HWND parent)
{
    if (!RegisterDialogClasses(gFrame.instance)) return 0;
    LPCDLGTEMPLATEA dialog = FindConfigureTemplate(gFrame.instance);
    if (!dialog) return -1;
    return static_cast<int>(
        DialogBoxIndirectParamA(gFrame.instance, dialog, parent, ScreenSaverConfigureDialog, 0));
}

int RunCommandLine(HINSTANCE instance, const char* commandLine)
{
    StartFrame(instance);
    const ExceptionGuard guard;
    return Dispatch(commandLine);
}
