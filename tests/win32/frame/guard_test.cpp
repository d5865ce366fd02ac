// The exception guard around the modes and the worker threads. Each case runs
// this executable again as a child whose preview mode meets an exception on the
// user-interface thread (the preview parent's window procedure, dispatched by
// the saver's loop), or whose rendering or cycling thread meets one, and reads
// the child's exit status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/win32/running_flag.h"
#include "frame/win32/modes.h"
#include "frame/win32/saver_window.h"
#include "field/win32/render_target.h"
#include "palette/win32/palette.h"
#include "frame_support.h"

namespace {

constexpr char kFaultingParentClass[] = "FenwarthGuardTestParent";
constexpr UINT kFaultMessage = WM_APP + 1;   // the parent writes through a null pointer
constexpr UINT kRaiseMessage = WM_APP + 2;   // the parent raises kTestException, then closes
constexpr DWORD kTestException = 0xE0F7A001;  // continuable, ours
constexpr int kFilterNotCalledOnce = 70;      // child status: plus the number of calls
constexpr char kFaultScenario[] = "fault";
constexpr char kUnguardedFaultScenario[] = "fault-unguarded";
constexpr char kContinueScenario[] = "continue";
constexpr char kRenderFaultScenario[] = "render-fault";
constexpr char kCycleFaultScenario[] = "cycle-fault";
constexpr int kThreadReturned = 72;  // child status: the faulting thread came back

LONG gFilterCalls = 0;

LRESULT CALLBACK FaultingParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kFaultMessage:
        *static_cast<volatile int*>(nullptr) = 1;
        return 0;
    case kRaiseMessage:
        RaiseException(kTestException, 0, 0, nullptr);
        DestroyWindow(window);  // reached only when the exception was continued
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LONG WINAPI ContinuingFilter(EXCEPTION_POINTERS* exception)
{
    if (exception->ExceptionRecord->ExceptionCode != kTestException) return EXCEPTION_CONTINUE_SEARCH;
    ++gFilterCalls;
    return EXCEPTION_CONTINUE_EXECUTION;
}

// A preview parent that meets `message` once the saver's loop runs.
HWND FaultingParent(UINT message)
{
    WNDCLASSA parentClass = {};
    parentClass.lpfnWndProc = FaultingParentProc;
    parentClass.hInstance = GetModuleHandleA(nullptr);
    parentClass.lpszClassName = kFaultingParentClass;
    RegisterClassA(&parentClass);
    HWND parent = CreateWindowExA(0, kFaultingParentClass, "Fenwarth guard test", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  50, 50, 320, 240, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (parent) PostMessageA(parent, message, 0, 0);
    return parent;
}

std::string PreviewLine(HWND parent) { return "/p " + std::to_string(reinterpret_cast<UINT_PTR>(parent)); }

// Runs a worker thread's own entry on a record without a stop request, so the
// thread's first wait reads through a null pointer, and waits for it.
int RunFaultingThread(LPTHREAD_START_ROUTINE entry, void* record)
{
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, entry, record, 0, &id);
    if (!thread) return kNoSuchScenario;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return kThreadReturned;
}

}  // namespace

int GuardScenario(const std::string& name)
{
    ResetFrame();
    if (name == kFaultScenario) {
        HWND parent = FaultingParent(kFaultMessage);
        return RunCommandLine(GetModuleHandleA(nullptr), PreviewLine(parent).c_str());
    }
    if (name == kUnguardedFaultScenario) {
        HWND parent = FaultingParent(kFaultMessage);
        return RunSaver(parent);
    }
    if (name == kContinueScenario) {
        SetUnhandledExceptionFilter(ContinuingFilter);
        HWND parent = FaultingParent(kRaiseMessage);
        const int status = RunCommandLine(GetModuleHandleA(nullptr), PreviewLine(parent).c_str());
        return gFilterCalls == 1 ? status : kFilterNotCalledOnce + gFilterCalls;
    }
    if (name == kRenderFaultScenario) {
        RenderTarget target = {};
        target.area = Rect{0, 0, 4, 4};
        return RunFaultingThread(&RenderThreadMain, &target);
    }
    if (name == kCycleFaultScenario) {
        static PaletteTable table = {};
        PaletteState state;
        state.table = &table;
        return RunFaultingThread(&PaletteCycleThreadMain, &state);
    }
    return kNoSuchScenario;
}

namespace {

TEST(ExceptionGuard, AFaultInAModeEndsTheProcessWithTheRunningFlagResult)
{
    // What SetScreenSaverRunning(0) gives here; 1 under Wine.
    const DWORD flagCleared = static_cast<DWORD>(SetScreenSaverRunning(FALSE));
    EXPECT_EQ(flagCleared, 1u);
    EXPECT_EQ(RunChild(ChildArguments(kFaultScenario)), flagCleared);
    // The same fault outside the guard ends the process as a crash.
    EXPECT_EQ(RunChild(ChildArguments(kUnguardedFaultScenario)), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
}

TEST(ExceptionGuard, AFaultInAWorkerThreadEndsTheProcessAsOnTheInterfaceThread)
{
    const DWORD flagCleared = static_cast<DWORD>(SetScreenSaverRunning(FALSE));
    for (const char* scenario : {kRenderFaultScenario, kCycleFaultScenario}) {
        EXPECT_EQ(RunChild(ChildArguments(scenario)), flagCleared) << scenario;
    }
}

TEST(ExceptionGuard, TheUnhandledExceptionFilterMayContinueTheMode)
{
    // The process's own top-level filter is only asked through the platform's
    // UnhandledExceptionFilter; it continues, and the preview ends normally.
    EXPECT_EQ(RunChild(ChildArguments(kContinueScenario)), 0u);
}

}  // namespace

