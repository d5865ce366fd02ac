#pragma once
// What the Win32 tests of every folder share: bounded message pumps, functions
// of ours put in the test program's import table, windows found by class, the
// system state a test reads and must put back (running flag, system colours,
// palette use, the password setting), registry values, paths as the prefix sees
// them, and the stand-in verifier's files and values. It calls none of the
// saver's code; each folder's own support builds on it.
#include <windows.h>

#include <array>
#include <string>

constexpr DWORD kBoundedWaitMs = 5000;  // ms: the longest a test waits for one thing
constexpr DWORD kPumpPollMs = 10;       // ms: how often a pump looks again while no message comes
constexpr LPARAM kTestMark = 0x7E57;    // lParam of messages a test sends itself

// ---- message pumps ----------------------------------------------------------

// Dispatches this thread's messages until done() or the wait ends; returns
// done(). A WM_QUIT is put back for the caller's own loop and ends the pump.
template <typename Done>
bool PumpUntil(Done done, DWORD timeoutMs = kBoundedWaitMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return done();
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (done()) return true;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return false;
        const DWORD left = timeoutMs - elapsed;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, left < kPumpPollMs ? left : kPumpPollMs, QS_ALLINPUT);
    }
}
// Dispatches this thread's messages for about `ms` (less when a WM_QUIT comes).
void PumpFor(DWORD ms);

// ---- the import table -------------------------------------------------------

// Puts a function of ours in this executable's import table in place of a
// platform function, so that every call the program makes to it through the
// table reaches ours; returns the function replaced, null if it is not imported.
void* ReplaceImport(const char* module, const char* function, void* replacement);

// ReplaceImport for a typed pointer: `real` gets the platform's function.
template <typename Proc>
bool HookImport(const char* module, const char* function, Proc& real, Proc replacement)
{
    real = reinterpret_cast<Proc>(ReplaceImport(module, function, reinterpret_cast<void*>(replacement)));
    return real != nullptr;
}
// Puts `real` back, if it was taken; only once no thread can be inside ours.
template <typename Proc>
void UnhookImport(const char* module, const char* function, Proc& real)
{
    if (real != nullptr) ReplaceImport(module, function, reinterpret_cast<void*>(real));
    real = nullptr;
}

// ---- windows, threads and GDI objects ---------------------------------------

std::string ClassNameOf(HWND window);
std::string TitleOf(HWND window);
// The visible dialog box (class #32770) among this thread's windows, or null.
HWND FindThreadDialog();

// A second handle to a thread, which stays valid after its owner closes its own.
HANDLE DuplicateThread(HANDLE thread);
// Whether a GDI handle still names an object.
bool GdiObjectExists(HGDIOBJ object);

// ---- system state -----------------------------------------------------------

// The system's screen-saver-running flag as this process sees it.
BOOL RunningFlag();

// System colours 0 to 19, those that palette mode may change.
constexpr int kSystemColourCount = 20;
using SystemColours = std::array<COLORREF, kSystemColourCount>;
SystemColours ReadSystemColours();
void WriteSystemColours(const SystemColours& colours);
// "" when equal, else the first element that differs.
std::string DescribeColourDifference(const SystemColours& got, const SystemColours& wanted);

// This process's system palette use (Wine keeps it per process).
UINT PaletteUse();
void SetPaletteUse(UINT use);

// ---- the registry -----------------------------------------------------------

constexpr char kTestsKey[] = "Software\\Fenwarth Tests";  // under HKCU: what the tests keep in the registry
constexpr char kDesktopKey[] = "Control Panel\\Desktop";
constexpr char kUsePasswordValue[] = "ScreenSaveUsePassword";

bool KeyExists(HKEY root, const char* key);
// The setters create the key when it is missing.
bool SetValue(HKEY root, const char* key, const char* name, DWORD type, const void* data, DWORD size);
bool SetDword(HKEY root, const char* key, const char* name, DWORD value);
bool SetString(HKEY root, const char* key, const char* name, const std::string& value);
void DeleteValue(HKEY root, const char* key, const char* name);

// The password setting as it was, kept under kTestsKey until put back, so that a
// run interrupted in between is repaired by the next one; a backup already
// there is the setting as it was still, and is kept.
void SavePasswordSetting();
void RestorePasswordSetting();

// ---- paths ------------------------------------------------------------------

// A build-tree path (a Unix path) as the prefix sees it, through its Z: drive.
std::string DosPath(const char* unixPath);
// This test program's own file; "" if it cannot be had.
std::string ProgramPath();
// What comes before the last backslash; "" when there is none.
std::string DirectoryOf(const std::string& path);
// <system directory>\file; "" if the directory cannot be had.
std::string SystemDirectoryFile(const char* file);
// Without regard to case, as the file system compares names.
bool SamePath(const std::string& a, const std::string& b);

// ---- the stand-in verifier (tests/win32/stand-ins/password_standin.h) -------

std::string StandInBuildPath();    // the built module, as a DOS path
std::string SystemVerifierPath();  // <system directory>\PASSWORD.CPL
bool InstallStandIn(const std::string& destination);
// Removes the values the stand-in and the tests left for it, and kTestsKey once
// nothing else of the tests is kept there.
void ClearVerifierValues();
