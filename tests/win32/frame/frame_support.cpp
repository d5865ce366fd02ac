#include "frame_support.h"

#include <cstring>

#include "common/frame_state.h"
#include "frame/closing.h"
#include "frame/saver_window.h"
#include "tests/win32/stand-ins/password_standin.h"

std::vector<ParentMessage> gParentMessages;

namespace {

constexpr char kParentClass[] = "FenwarthFrameTestParent";
constexpr char kSettingBackupKey[] = "Software\\Fenwarth Tests\\Frame password setting backup";
constexpr char kDesktopKey[] = "Control Panel\\Desktop";
constexpr char kUsePasswordValue[] = "ScreenSaveUsePassword";
constexpr char kAppDefaultsKey[] = "Software\\Wine\\AppDefaults";
constexpr char kSetAsideSuffix[] = ".fenwarth-test-original";
constexpr char kPlantedListValue[] = "Frame planted modules";
constexpr char kTestsKey[] = "Software\\Fenwarth Tests";

// --- driven runs ----------------------------------------------------------

std::function<bool()>* gStep = nullptr;
bool gStepDone = false;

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

LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0 && gCbt) {
        if (code == HCBT_CREATEWND) {
            char name[128] = "";
            GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof(name));
            gCbt->createdClasses.push_back(name);
            if (!gCbt->refuseClass.empty() && gCbt->refuseClass == name) {
                if (gCbt->onRefuse) gCbt->onRefuse();
                return 1;
            }
        } else if (code == HCBT_SYSCOMMAND) {
            gCbt->systemCommands.push_back(wParam);
            if (lParam == kTestMark) return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// --- the look-alike -------------------------------------------------------

// Any module but ours: a class is told apart by its name and its module.
HINSTANCE LookAlikeInstance() { return GetModuleHandleA("gdi32.dll"); }

// --- the stand-in verifier and the setting ----------------------------------

bool KeyExists(HKEY root, const char* key)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

// The value as it was (or that there was none) goes into the backup key, once.
void SavePasswordSetting()
{
    if (KeyExists(HKEY_CURRENT_USER, kSettingBackupKey)) return;
    BYTE data[256];
    DWORD size = sizeof(data);
    DWORD type = REG_NONE;
    DWORD present = 0;
    HKEY desktop;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_READ, &desktop) == ERROR_SUCCESS) {
        present = RegQueryValueExA(desktop, kUsePasswordValue, nullptr, &type, data, &size) == ERROR_SUCCESS;
        RegCloseKey(desktop);
    }
    HKEY backup;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingBackupKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &backup,
                        nullptr) != ERROR_SUCCESS)
        return;
    if (present) RegSetValueExA(backup, "Value", 0, type, data, size);
    RegSetValueExA(backup, "Present", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&present), sizeof(present));
    RegCloseKey(backup);
}

void RestorePasswordSetting()
{
    HKEY backup;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingBackupKey, 0, KEY_READ, &backup) != ERROR_SUCCESS) return;
    DWORD present = 0;
    DWORD size = sizeof(present);
    RegQueryValueExA(backup, "Present", nullptr, nullptr, reinterpret_cast<BYTE*>(&present), &size);
    BYTE data[256];
    DWORD type = REG_NONE;
    size = sizeof(data);
    const bool haveValue = RegQueryValueExA(backup, "Value", nullptr, &type, data, &size) == ERROR_SUCCESS;
    RegCloseKey(backup);

    HKEY desktop;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &desktop,
                        nullptr) == ERROR_SUCCESS) {
        if (present && haveValue)
            RegSetValueExA(desktop, kUsePasswordValue, 0, type, data, size);
        else
            RegDeleteValueA(desktop, kUsePasswordValue);
        RegCloseKey(desktop);
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, kSettingBackupKey);
}

bool SetPasswordSettingOn()
{
    HKEY desktop;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &desktop,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD on = 1;
    const bool set = RegSetValueExA(desktop, kUsePasswordValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on),
                                    sizeof(on)) == ERROR_SUCCESS;
    RegCloseKey(desktop);
    return set;
}

}  // namespace

void ResetFrame()
{
    UnloadPasswordCheck();
    gFrame = FrameState{};
    gFrame.instance = GetModuleHandleA(nullptr);
}

void WithSteps(const std::function<bool()>& step, const std::function<void()>& run)
{
    std::function<bool()> copy = step;
    gStep = &copy;
    gStepDone = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, kStepMs, StepTimer);
    run();
    KillTimer(nullptr, timer);
    gStep = nullptr;
}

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
            if (gFrame.saverWindow && IsWindow(gFrame.saverWindow))
                DestroyWindow(gFrame.saverWindow);
            else
                PostQuitMessage(0);
            return true;
        },
        [&] { run.result = RunSaver(parent); });
    return run;
}

void PumpFor(DWORD ms)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
    }
}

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

CbtHook::CbtHook(CbtRecord& record)
{
    gCbt = &record;
    hook_ = SetWindowsHookExA(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
}

CbtHook::~CbtHook()
{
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

void DestroyLookAlike(HWND& window)
{
    if (window) DestroyWindow(window);
    window = nullptr;
    UnregisterClassA(kSaverClassName, LookAlikeInstance());
}

BOOL RunningFlag()
{
    BOOL running = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0);
    return running;
}

PasswordOn::PasswordOn()
{
    SavePasswordSetting();
    const bool set = SetPasswordSettingOn();
    const bool copied = CopyFileA(DosPath(FENWARTH_STANDIN_PATH).c_str(), SystemVerifierPath().c_str(), FALSE) != 0;
    ready_ = set && copied;
}

PasswordOn::~PasswordOn()
{
    UnloadPasswordCheck();
    DeleteFileA(SystemVerifierPath().c_str());
    RestorePasswordSetting();
}

std::string SystemVerifierPath()
{
    char directory[MAX_PATH];
    const UINT length = GetSystemDirectoryA(directory, sizeof(directory));
    if (length == 0 || length >= sizeof(directory)) return "";
    return std::string(directory) + "\\PASSWORD.CPL";
}

bool VerifierLoaded() { return GetModuleHandleA(SystemVerifierPath().c_str()) != nullptr; }

std::string SystemDirectoryFile(const char* file)
{
    char directory[MAX_PATH];
    const UINT length = GetSystemDirectoryA(directory, sizeof(directory));
    if (length == 0 || length >= sizeof(directory)) return "";
    return std::string(directory) + "\\" + file;
}

std::string ProgramDirectoryFile(const char* file)
{
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof(self));
    if (length == 0 || length >= sizeof(self)) return "";
    std::string path = self;
    return path.substr(0, path.find_last_of('\\') + 1) + file;
}

namespace {

std::string ProgramName()
{
    char self[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, self, sizeof(self));
    const std::string path = self;
    return path.substr(path.find_last_of('\\') + 1);
}

std::string OverrideKey() { return std::string(kAppDefaultsKey) + "\\" + ProgramName(); }

// Where a copy went, so that an interrupted run's copy is found again.
void NotePlanted(const std::string& path)
{
    HKEY tests;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kTestsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &tests, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(tests, kPlantedListValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
    RegCloseKey(tests);
}

}  // namespace

bool PreferNativePasswordChange()
{
    HKEY overrides;
    const std::string key = OverrideKey() + "\\DllOverrides";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &overrides,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const char order[] = "native,builtin";
    const bool set = RegSetValueExA(overrides, "mpr", 0, REG_SZ, reinterpret_cast<const BYTE*>(order),
                                    sizeof(order)) == ERROR_SUCCESS;
    RegCloseKey(overrides);
    return set;
}

bool InstallSystemPasswordChange()
{
    const std::string system = SystemDirectoryFile("MPR.DLL");
    const std::string setAside = system + kSetAsideSuffix;
    if (system.empty()) return false;
    // The original is kept aside once; a copy left there by an interrupted run
    // is the original still.
    if (GetFileAttributesA(setAside.c_str()) == INVALID_FILE_ATTRIBUTES &&
        !CopyFileA(system.c_str(), setAside.c_str(), TRUE))
        return false;
    return CopyFileA(DosPath(FENWARTH_MPR_STANDIN_PATH).c_str(), system.c_str(), FALSE) != 0;
}

bool PlantPasswordChange(const std::string& destination)
{
    NotePlanted(destination);
    return CopyFileA(DosPath(FENWARTH_MPR_STANDIN_PATH).c_str(), destination.c_str(), FALSE) != 0;
}

void CleanUpPasswordChange()
{
    const std::string system = SystemDirectoryFile("MPR.DLL");
    const std::string setAside = system + kSetAsideSuffix;
    if (GetFileAttributesA(setAside.c_str()) != INVALID_FILE_ATTRIBUTES &&
        CopyFileA(setAside.c_str(), system.c_str(), FALSE))
        DeleteFileA(setAside.c_str());

    HKEY tests;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kTestsKey, 0, KEY_ALL_ACCESS, &tests) == ERROR_SUCCESS) {
        char planted[MAX_PATH] = "";
        DWORD size = sizeof(planted);
        if (RegQueryValueExA(tests, kPlantedListValue, nullptr, nullptr, reinterpret_cast<BYTE*>(planted), &size) ==
            ERROR_SUCCESS) {
            DeleteFileA(planted);
            RegDeleteValueA(tests, kPlantedListValue);
        }
        RegCloseKey(tests);
    }

    const std::string key = OverrideKey();
    RegDeleteKeyA(HKEY_CURRENT_USER, (key + "\\DllOverrides").c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
}

void CleanUpAfterEarlierRuns()
{
    RestorePasswordSetting();
    DeleteFileA(SystemVerifierPath().c_str());
    CleanUpPasswordChange();
    // What the stand-in verifier wrote, had a run got as far as calling it.
    RegDeleteKeyA(HKEY_CURRENT_USER, kVerifierTestKey);
    // The tests' own key goes once nobody's values are left in it.
    HKEY tests;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kTestsKey, 0, KEY_READ, &tests) == ERROR_SUCCESS) {
        DWORD subkeys = 1;
        DWORD values = 1;
        RegQueryInfoKeyA(tests, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr);
        RegCloseKey(tests);
        if (subkeys == 0 && values == 0) RegDeleteKeyA(HKEY_CURRENT_USER, kTestsKey);
    }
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
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = writeEnd;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION child = {};
    const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, output != nullptr, 0,
                                        nullptr, nullptr, &startup, &child);
    if (writeEnd) CloseHandle(writeEnd);
    if (!started) {
        if (readEnd) CloseHandle(readEnd);
        return kChildDidNotStart;
    }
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
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof(self));
    if (length == 0 || length >= sizeof(self)) return kChildDidNotStart;
    return RunProcess(self, arguments, output);
}

std::string ChildArguments(const std::string& scenario, const std::string& argument)
{
    std::string arguments = kChildSwitch + scenario;
    if (!argument.empty()) arguments += " \"" + argument + "\"";
    return arguments;
}

std::string DosPath(const char* unixPath)
{
    // The build tree's Unix path, seen through the prefix's Z: drive.
    std::string path = "Z:";
    for (const char* c = unixPath; *c; ++c) path += *c == '/' ? '\\' : *c;
    return path;
}
