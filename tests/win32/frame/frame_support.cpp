/*
 * Drives RunSaver from inside its own message loop and gives the frame tests the windows, hook and
 * child processes they observe it with. A timer on the test's thread calls the current step
 * whenever messages are dispatched, so step and run take turns on one thread and neither can
 * interrupt the other. The timer, window and hook callbacks find the current test's data through
 * the globals gStep, gParentMessages and gCbt. There is one of each, so driven runs and hooks must
 * not be nested.
 */
#include "frame_support.h"

#include <cstring>

#include "common/win32/frame_state.h"
#include "frame/win32/closing.h"
#include "frame/win32/saver_window.h"

std::vector<ParentMessage> gParentMessages;

namespace {

constexpr char kParentClass[] = "FenwarthFrameTestParent";

// --- driven runs ----------------------------------------------------------

std::function<bool()>* gStep = nullptr;
bool gStepDone = false;

// Runs on any dispatch of the thread's timer messages, also from a modal dialog's loop. A tick
// still queued after KillTimer finds gStep null and does nothing.
void CALLBACK StepTimer(HWND, UINT, UINT_PTR, DWORD)
{
    // A step that pumps messages re-enters here; it is not called again
    // while it runs.
    static bool inStep = false;
    if (!gStep || gStepDone || inStep) return;
    inStep = true;
    gStepDone = (*gStep)();
    inStep = false;
}

// --- the preview parent ---------------------------------------------------

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_HELP: {
        // lParam points to the sender's HELPINFO, which need not outlive this call, hence the
        // copy. Without one, help stays zeroed.
        ParentMessage seen = {message, wParam, lParam, {}};
        if (lParam) std::memcpy(&seen.help, reinterpret_cast<const HELPINFO*>(lParam), sizeof(HELPINFO));
        gParentMessages.push_back(seen);
        return TRUE;
    }
    case WM_CONTEXTMENU:
        gParentMessages.push_back({message, wParam, lParam, {}});
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// --- the CBT hook ---------------------------------------------------------

CbtRecord* gCbt = nullptr;

// A nonzero return refuses the window or the command. The record is written first, so a refused
// class still shows up in createdClasses. Negative codes must go straight to the next hook.
LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0 && gCbt) {
        if (code == HCBT_CREATEWND) {
            const std::string name = ClassNameOf(reinterpret_cast<HWND>(wParam));
            gCbt->createdClasses.push_back(name);
            if (!gCbt->refuseClass.empty() && gCbt->refuseClass == name) {
                if (gCbt->onRefuse) gCbt->onRefuse();
                return 1;
            }
        } else if (code == HCBT_SYSCOMMAND) {
            // wParam and lParam are those of the WM_SYSCOMMAND itself, so a test marks its own
            // message by passing kTestMark as lParam.
            gCbt->systemCommands.push_back(wParam);
            if (lParam == kTestMark) return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// --- the look-alike -------------------------------------------------------

// Any module but ours: a class is told apart by its name and its module.
HINSTANCE LookAlikeInstance() { return GetModuleHandleA("gdi32.dll"); }

}  // namespace

std::vector<MessageEntry> ParentSequence()
{
    std::vector<MessageEntry> sequence;
    for (const ParentMessage& m : gParentMessages) sequence.push_back({m.message, kParameters, m.wParam, m.lParam});
    return sequence;
}

void WithSteps(const std::function<bool()>& step, const std::function<void()>& run)
{
    // The copy lives until run() has returned, and gStep is cleared before it goes. gStep is set
    // ahead of SetTimer so that the first tick already finds it.
    std::function<bool()> copy = step;
    gStep = &copy;
    gStepDone = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, kStepMs, StepTimer);
    run();
    KillTimer(nullptr, timer);
    gStep = nullptr;
}

// The step first waits for the saver window, calls the scenario once, then serves only as a
// watchdog. Time is counted from before RunSaver and includes the scenario, but a scenario that
// never returns cannot be cut short, because it holds the same thread.
DrivenRun RunSaverDriven(HWND parent, const std::function<void(HWND)>& scenario)
{
    DrivenRun run;
    const DWORD start = GetTickCount();
    bool called = false;
    WithSteps(
        [&] {
            HWND saver = gFrame.saverWindow;
            if (!called && saver && IsWindow(saver)) {
                called = true;
                run.scenarioRan = true;
                scenario(saver);
                return false;  // keep watching until the run ends
            }
            if (GetTickCount() - start < kBoundedWaitMs) return false;
            run.timedOut = true;
            // Destroying the window lets the saver end by its usual path. Without a window, only a
            // quit message can end the loop.
            if (gFrame.saverWindow && IsWindow(gFrame.saverWindow))
                DestroyWindow(gFrame.saverWindow);
            else
                PostQuitMessage(0);
            return true;
        },
        [&] { run.result = RunSaver(parent); });
    return run;
}

// Posted, not sent: the close is handled when messages are next pumped, not inside this call, so a
// scenario can return first.
void CloseFullScreen(HWND saver) { PostMessageA(saver, WM_CLOSE, 0, 0); }

HWND CreatePreviewParent()
{
    WNDCLASSA parentClass = {};
    parentClass.lpfnWndProc = ParentProc;
    parentClass.hInstance = GetModuleHandleA(nullptr);
    parentClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    parentClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    parentClass.lpszClassName = kParentClass;
    RegisterClassA(&parentClass);  // fails harmlessly when already registered

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE | WS_CLIPCHILDREN;
    // kParentRect is the client area, 400 by 300 at (60, 50). AdjustWindowRect moves the edges
    // outward to make room for caption and borders.
    RECT outer = kParentRect;
    AdjustWindowRect(&outer, style, FALSE);
    gParentMessages.clear();
    HWND parent = CreateWindowExA(0, kParentClass, "Fenwarth preview host", style, outer.left, outer.top,
                                  outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (parent) {
        UpdateWindow(parent);
        BringToFront(parent);
    }
    return parent;
}

// Success takes three looks in a row that find the window in front, with messages pumped between
// them. Any other window resets the count: ours, ours, other, ours, ours, ours returns true at the
// sixth look.
bool BringToFront(HWND window)
{
    const DWORD start = GetTickCount();
    int steady = 0;
    while (GetTickCount() - start < kBoundedWaitMs) {
        if (GetForegroundWindow() != window) {
            steady = 0;
            SetForegroundWindow(window);
        } else if (++steady == 3) {
            return true;
        }
        PumpFor(20);
    }
    return false;
}

// The record is used by reference and must outlive the hook. Only windows and commands of the
// calling thread are seen.
CbtHook::CbtHook(CbtRecord& record)
{
    gCbt = &record;
    hook_ = SetWindowsHookExA(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
}

CbtHook::~CbtHook()
{
    // Unhooked before gCbt is cleared, so no call is left without its record while the hook is in
    // place.
    if (hook_) UnhookWindowsHookEx(hook_);
    gCbt = nullptr;
}

HWND CreateLookAlike(const char* title)
{
    WNDCLASSA lookAlike = {};
    lookAlike.lpfnWndProc = DefWindowProcA;
    lookAlike.hInstance = LookAlikeInstance();
    lookAlike.lpszClassName = kSaverClassName;
    if (!RegisterClassA(&lookAlike)) return nullptr;
    return CreateWindowExA(0, kSaverClassName, title, WS_POPUP | WS_VISIBLE, 500, 400, 200, 100, nullptr,
                           nullptr, LookAlikeInstance(), nullptr);
}

// The window goes first, since a class cannot be unregistered while a window of it exists. The
// class must go too, or the next CreateLookAlike fails to register it and returns null.
void DestroyLookAlike(HWND& window)
{
    if (window) DestroyWindow(window);
    window = nullptr;
    UnregisterClassA(kSaverClassName, LookAlikeInstance());
}

DWORD RunProcess(const std::string& program, const std::string& arguments, std::string* output)
{
    std::string commandLine = "\"" + program + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (output) {
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return kChildDidNotStart;
        // Only the write end is for the child; the read end stays ours.
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        startup.dwFlags = STARTF_USESTDHANDLES;
        // STARTF_USESTDHANDLES replaces all three handles, so input and error are passed through
        // from this process.
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = writeEnd;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION child = {};
    const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, output != nullptr, 0,
                                        nullptr, nullptr, &startup, &child);
    // Our copy of the write end must be closed, or the read loop below would never see the end of
    // the pipe.
    if (writeEnd) CloseHandle(writeEnd);
    if (!started) {
        if (readEnd) CloseHandle(readEnd);
        return kChildDidNotStart;
    }
    // Stays at this value after a timeout, so the caller can tell a terminated child from one that
    // ended.
    DWORD status = kChildDidNotEnd;
    if (WaitForSingleObject(child.hProcess, kBoundedWaitMs * 2) == WAIT_OBJECT_0)
        GetExitCodeProcess(child.hProcess, &status);
    else
        TerminateProcess(child.hProcess, kChildDidNotEnd);
    if (readEnd) {
        // The child has ended, so its end of the pipe is closed: this reads to the end.
        char buffer[512];
        DWORD got;
        while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0) output->append(buffer, got);
        CloseHandle(readEnd);
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return status;
}

DWORD RunChild(const std::string& arguments, std::string* output)
{
    const std::string self = ProgramPath();
    if (self.empty()) return kChildDidNotStart;
    return RunProcess(self, arguments, output);
}

std::string ChildArguments(const std::string& scenario, const std::string& argument)
{
    std::string arguments = kChildSwitch + scenario;
    // The quotes keep an argument with spaces in one piece, so main finds it whole in argv[2].
    if (!argument.empty()) arguments += " \"" + argument + "\"";
    return arguments;
}
