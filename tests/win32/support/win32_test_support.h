#pragma once
// What the Win32 tests of every folder share: bounded message pumps, functions
// of ours put in the test program's import table and the recorder built on it,
// message sequences compared, windows found by class, the system state a test
// reads and must put back (running flag, system colours, palette use),
// registry values, paths as the prefix sees them, and what the tests change in
// the prefix (the password setting, the stand-ins' files and values) with the
// one repair of what an interrupted run left there. It calls none of the
// saver's code (saver_test_support.h does); each folder's own support builds
// on it.
#include <windows.h>

#include <array>
#include <atomic>
#include <span>
#include <string>
#include <tuple>
#include <vector>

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

// Records the calls of one imported platform function while it is in place:
// how many, and the first kLogSize of them with the calling thread, the
// arguments and the result. Tag tells apart recorders of one signature.
//   using Beeps = ImportRecorder<struct BeepTag, BOOL(UINT), 16>;
//   Beeps::Install("user32.dll", "MessageBeep"); ... Beeps::Remove();
// After Answer(value), the platform's function is not called and every call
// gets that value, until the next Install.
template <typename Tag, typename Signature, int kLogSize = 0>
class ImportRecorder;

template <typename Tag, typename Result, typename... Args, int kLogSize>
class ImportRecorder<Tag, Result(Args...), kLogSize> {
public:
    using Proc = Result(WINAPI*)(Args...);
    struct Call {
        DWORD thread;
        std::tuple<Args...> args;
        Result result;
    };
    // Clears the record; false when the function is not imported.
    static bool Install(const char* module, const char* function)
    {
        module_ = module;
        function_ = function;
        answering_ = false;
        Clear();
        return HookImport(module, function, real_, &Record);
    }
    static void Answer(Result value)
    {
        answer_ = value;
        answering_ = true;
    }
    // Only once no thread can be inside the recorder any more.
    static void Remove()
    {
        if (module_) UnhookImport(module_, function_, real_);
    }
    static void Clear() { count_ = 0; }
    static int Count() { return count_; }
    // The logged calls; read once the calling threads are done.
    static std::vector<Call> Calls()
    {
        if constexpr (kLogSize == 0) {
            return {};
        } else {
            const int n = count_ < kLogSize ? count_.load() : kLogSize;
            return std::vector<Call>(log_, log_ + (n > 0 ? n : 0));
        }
    }
private:
    static Result WINAPI Record(Args... args)
    {
        const Result result = answering_ ? answer_ : real_(args...);
        const int i = count_.fetch_add(1);
        if constexpr (kLogSize > 0) {
            if (i >= 0 && i < kLogSize) log_[i] = Call{GetCurrentThreadId(), std::tuple<Args...>(args...), result};
        }
        return result;
    }
    static inline Proc real_ = nullptr;
    static inline const char* module_ = nullptr;
    static inline const char* function_ = nullptr;
    static inline std::atomic<int> count_{0};
    static inline std::atomic<bool> answering_{false};
    static inline Result answer_{};
    static inline Call log_[kLogSize > 0 ? kLogSize : 1];
};

// ---- message sequences -------------------------------------------------------

// A message as a window saw it, or as a test wants it, in the manner of Wine's
// conformance tests: the wanted sequence is a table, compared with one call
// that names the first difference. A wanted entry's flags say which parameters
// count; kNested is a fact of the message (it arrived inside a nested loop the
// test watches, such as the password check's) and always counts.
enum MessageFlags : unsigned {
    kMessageOnly = 0,
    kWParam = 1,
    kLParam = 2,
    kParameters = kWParam | kLParam,
    kNested = 4,
};
struct MessageEntry {
    UINT message;
    unsigned flags;
    WPARAM wParam;
    LPARAM lParam;
};
// "" when got is the wanted sequence, else its first difference.
std::string CompareMessages(std::span<const MessageEntry> got, std::span<const MessageEntry> wanted);
// The entries of a sequence whose message is one of `messages`, in order.
std::vector<MessageEntry> MessagesOf(std::span<const MessageEntry> sequence, std::initializer_list<UINT> messages);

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

// ---- what the tests change in the prefix -------------------------------------
// Each change keeps what it replaced (under kTestsKey, or a file set aside)
// until it is put back, so that RepairPrefix, which every test program that
// changes the prefix runs first and last (PrefixRepair), undoes what an
// interrupted run left.

// The password setting as it was; a backup already there is the setting as it
// was still, and is kept.
void SavePasswordSetting();
void RestorePasswordSetting();

// The password setting's whole key taken away and brought back.
bool RemoveDesktopKey();
void RestoreDesktopKey();

// The stand-in verifier (tests/win32/stand-ins/password_standin.h).
std::string StandInBuildPath();    // the built module, as a DOS path
std::string SystemVerifierPath();  // <system directory>\PASSWORD.CPL
bool InstallStandIn(const std::string& destination);
// Removes the values the stand-in and the tests left for it, and kTestsKey once
// nothing else of the tests is kept there.
void ClearVerifierValues();

// The stand-in MPR.DLL (tests/win32/stand-ins/mpr_standin.h). Wine takes its
// own mpr.dll whatever path is asked for, unless told otherwise for this
// program; PreferNativePasswordChange does that. InstallSystemPasswordChange
// puts the stand-in in place of the system directory's MPR.DLL (kept aside
// until put back); PlantPasswordChange copies it anywhere else.
// CleanUpPasswordChange undoes all three.
bool PreferNativePasswordChange();
bool InstallSystemPasswordChange();
bool PlantPasswordChange(const std::string& destination);
void CleanUpPasswordChange();

// Puts back everything above that a test, or an interrupted run, left changed.
void RepairPrefix();
