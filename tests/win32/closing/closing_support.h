#pragma once
// What the closing tests share: a saver-like test window whose procedure hands
// everything to DefaultSaverProc and records what it saw, bounded message pumps,
// the real cursor, the registry values the tests touch, and the stand-in
// verifier's files.
#include <windows.h>

#include <string>
#include <vector>

#include "frame/closing.h"
#include "tests/win32/stand-ins/password_standin.h"

constexpr RECT kTestWindowRect = {100, 100, 500, 400};  // screen pixels
constexpr POINT kCursorHome = {300, 250};                // inside the window
constexpr LPARAM kTestMark = 0x7E57;  // lParam of messages a test sends itself
constexpr DWORD kBoundedWaitMs = 5000;

struct SeenMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool duringCheck;  // gFrame.checkingPassword when it arrived
};

// Every message the test window received since the last ClearSeen.
extern std::vector<SeenMessage> gSeen;
void ClearSeen();
// The messages of gSeen that are in `wanted`, in order.
std::vector<SeenMessage> SeenOf(std::initializer_list<UINT> wanted);
// "" when equal, else a description of the first difference.
std::string CompareSequence(const std::vector<SeenMessage>& got, const std::vector<SeenMessage>& wanted);

// A fresh frame state; unloads any verifier and clears the running flag first.
void ResetFrame();
// A topmost popup at kTestWindowRect; lastCursorPos is taken at WM_CREATE, as
// the frame does.
HWND CreateTestSaver(bool visible = true);
void DestroyTestSaver(HWND& window);

// Dispatches what is queued now, leaving WM_CLOSE in the queue.
void PumpPendingExceptClose();
// Dispatches everything until done() or the bounded wait ends; returns done().
template <typename Done>
bool PumpUntil(Done done, DWORD timeoutMs = kBoundedWaitMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (done()) return true;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - elapsed < 20 ? timeoutMs - elapsed : 20,
                                  QS_ALLINPUT);
    }
}
// Removes the WM_CLOSE messages queued for the window; returns how many, and
// counts those whose wParam or lParam is not 0 in *oddParameters.
int TakePostedCloses(HWND window, int* oddParameters = nullptr);

// Moves the real cursor and waits until the system reports it there.
bool MoveCursor(POINT position);
POINT Offset(POINT base, int dx, int dy);
HCURSOR ArrowCursor();

// The system's screen-saver-running flag as this process sees it.
BOOL RunningFlag();

// The password setting as it was, kept in the registry until put back, so that
// an interrupted run is repaired by the next one.
void SavePasswordSetting();
void RestorePasswordSetting();
bool SetValue(HKEY root, const char* key, const char* name, DWORD type, const void* data, DWORD size);
bool SetDword(HKEY root, const char* key, const char* name, DWORD value);
void DeleteValue(HKEY root, const char* key, const char* name);

constexpr char kDesktopKey[] = "Control Panel\\Desktop";
constexpr char kUsePasswordValue[] = "ScreenSaveUsePassword";
// The password setting's key can be taken away and brought back whole; a backup
// left by an interrupted run is restored by RestoreDesktopKey too.
bool RemoveDesktopKey();
void RestoreDesktopKey();

// The stand-in verifier: its steering values and its copies.
void ClearVerifierValues();
void SetVerifier(DWORD answer, DWORD holdMs);
DWORD VerifierDword(const char* name);  // 0 when missing
std::string VerifierLoadedFrom();
std::string StandInBuildPath();          // the built module, as a DOS path
std::string SystemVerifierPath();        // <system directory>\PASSWORD.CPL
std::string DirectoryOf(const std::string& path);
bool InstallStandIn(const std::string& destination);
bool SamePath(const std::string& a, const std::string& b);
std::string LoadedModulePath(HMODULE module);

// Puts back what an interrupted earlier run may have left in the prefix.
void CleanUpAfterEarlierRuns();
