#pragma once
// The in-process kit of the Win32 tests of every folder: bounded message pumps,
// functions of ours put in the test program's import table and the recorder
// built on it, sequences of messages or calls compared, windows found by class,
// the system state a test reads and must put back (running flag, system
// colours, palette use), palette entries told apart, and paths as the prefix
// sees them. It changes nothing
// in the prefix (prefix_changes.h does) and calls none of the saver's code
// (saver_test_support.h does); each folder's own support builds on it.
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "palette/palette_table.h"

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

// Every call a recorder sees, of whichever function, takes the next number of
// this one count when it ends, so that the calls of several functions can be
// put in the order they ended. 0 is no call.
inline std::atomic<uint32_t> gImportCallOrder{1};

// Records the calls of one imported platform function while it is in place:
// how many, and the first kLogSize of them with the calling thread, the
// arguments, the result and the order. Tag tells apart recorders of one
// signature.
//   using Beeps = ImportRecorder<struct BeepTag, BOOL(UINT), 16>;
//   Beeps::Install("user32.dll", "MessageBeep"); ... Beeps::Remove();
// A stand-in answers the calls in the platform's place, for a display or a
// device the platform here does not have; Answer(value) is the stand-in that
// answers every call with one value without calling the platform. Install
// gives the platform back the answering.
template <typename Tag, typename Signature, int kLogSize = 0>
class ImportRecorder;

template <typename Tag, typename Result, typename... Args, int kLogSize>
class ImportRecorder<Tag, Result(Args...), kLogSize> {
public:
    using Proc = Result(WINAPI*)(Args...);
    // Gets the platform's function, to call or not, and the call's arguments.
    using StandIn = Result (*)(Proc real, Args... args);
    struct Call {
        DWORD thread;
        std::tuple<Args...> args;
        Result result;   // what the caller got
        uint32_t order;  // from gImportCallOrder
    };
    // Clears the record; false when the function is not imported.
    static bool Install(const char* module, const char* function)
    {
        module_ = module;
        function_ = function;
        standIn_ = nullptr;
        Clear();
        return HookImport(module, function, real_, &Record);
    }
    // Null gives the answering back to the platform.
    static void SetStandIn(StandIn standIn) { standIn_ = standIn; }
    static void Answer(Result value)
    {
        answer_ = value;
        standIn_ = &Answered;
    }
    // Only once no thread can be inside the recorder any more.
    static void Remove()
    {
        if (module_) UnhookImport(module_, function_, real_);
    }
    // Only while no thread is inside the recorder.
    static void Clear()
    {
        count_ = 0;
        lastOrder_ = 0;
        for (Slot& slot : log_) slot.written = false;
    }
    static int Count() { return count_; }
    // The order of the latest call since Install or Clear; 0 when none came.
    static uint32_t LastOrder() { return lastOrder_; }
    // The calls logged so far, in the order they ended; may be read while
    // calls are still being made.
    static std::vector<Call> Calls()
    {
        std::vector<Call> calls;
        if constexpr (kLogSize > 0) {
            for (int i = 0; i < kLogSize && i < count_ && log_[i].written; ++i) calls.push_back(log_[i].call);
        }
        return calls;
    }
private:
    struct Slot {
        Call call;
        std::atomic<bool> written;
    };
    static Result WINAPI Record(Args... args)
    {
        const StandIn standIn = standIn_;
        const Result result = standIn != nullptr ? standIn(real_, args...) : real_(args...);
        const uint32_t order = gImportCallOrder.fetch_add(1);
        lastOrder_ = order;
        const int i = count_.fetch_add(1);
        if constexpr (kLogSize > 0) {
            if (i < kLogSize) {
                log_[i].call = Call{GetCurrentThreadId(), std::tuple<Args...>(args...), result, order};
                log_[i].written = true;
            }
        }
        return result;
    }
    static Result Answered(Proc, Args...) { return answer_; }
    static inline Proc real_ = nullptr;
    static inline const char* module_ = nullptr;
    static inline const char* function_ = nullptr;
    static inline std::atomic<StandIn> standIn_{nullptr};
    static inline Result answer_{};
    static inline std::atomic<int> count_{0};
    static inline std::atomic<uint32_t> lastOrder_{0};
    static inline Slot log_[kLogSize > 0 ? kLogSize : 1];
};

// ---- sequences --------------------------------------------------------------

// The one comparer of sequences, of messages or of calls: "" when got is the
// wanted sequence, else "<noun> i: got ..., wanted ..." for the first entry
// that differs. same(g, w) says whether got entry g is as wanted entry w
// wants; text(e, w) describes e as far as wanted entry w counts (w is null for
// a got entry past the wanted ones).
template <typename Entry, typename Same, typename Text>
std::string CompareSequences(const char* noun, std::span<const Entry> got, std::span<const Entry> wanted, Same same,
                             Text text)
{
    for (size_t i = 0; i < got.size() || i < wanted.size(); ++i) {
        const Entry* g = i < got.size() ? &got[i] : nullptr;
        const Entry* w = i < wanted.size() ? &wanted[i] : nullptr;
        if (g != nullptr && w != nullptr && same(*g, *w)) continue;
        return std::string(noun) + " " + std::to_string(i) + ": got " + (g != nullptr ? text(*g, w) : "nothing") +
               ", wanted " + (w != nullptr ? text(*w, w) : "nothing");
    }
    return "";
}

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

// Milliseconds of the performance counter, for the benchmarks' own timings.
double NowMs();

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

// ---- palettes ---------------------------------------------------------------

// "(red, green, blue, flags N)".
std::string DescribeEntry(const PALETTEENTRY& e);
inline std::string DescribeEntry(const PaletteEntry& e) { return DescribeEntry(PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, e.peFlags}); }
bool SameEntry(const PALETTEENTRY& a, const PaletteEntry& b);
// The cycling steps k (0 to 63) whose window of the table equals the animated
// entries read from a logical palette: what the palette shows is the table's.
std::vector<int> MatchingWindows(const PaletteTable& table, const PALETTEENTRY (&animated)[kAnimatedEntries]);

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
