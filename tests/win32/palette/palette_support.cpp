#include "palette_support.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

constexpr char kWindowClass[] = "FenwarthPaletteTest";

// ---- the recorder -----------------------------------------------------------

// A function's calls beyond its log are left out of the merged sequence; no
// wanted sequence comes near that many calls of one function.
constexpr int kCallLog = 16;
using SelectCalls = ImportRecorder<struct SelectTag, HPALETTE(HDC, HPALETTE, BOOL), kCallLog>;
using UseCalls = ImportRecorder<struct UseTag, UINT(HDC, UINT), kCallLog>;
using RealizeCalls = ImportRecorder<struct RealizeTag, UINT(HDC), kCallLog>;
using ColourCalls = ImportRecorder<struct ColoursTag, BOOL(int, const INT*, const COLORREF*), kCallLog>;
using DeleteCalls = ImportRecorder<struct DeleteTag, BOOL(HGDIOBJ), kCallLog>;

DWORD gRecordingThread = 0;
// Negative means that no answer is forced. The type is wider than UINT so that each UINT, 0
// included, can be forced.
std::atomic<int64_t> gRefused{-1};
std::atomic<UINT> gLastRealRealize{0};
std::atomic<DWORD> gAnimateDelayMs{0};
HANDLE gAnimateEntered = CreateEventA(nullptr, FALSE, FALSE, nullptr);  // auto reset

// The recording thread's calls in one recorder's log, as RecordedCalls.
template <typename Recorder, typename Convert>
void Collect(std::vector<RecordedCall>& calls, Convert convert)
{
    for (const typename Recorder::Call& c : Recorder::Calls()) {
        if (c.thread == gRecordingThread) calls.push_back(convert(c));
    }
}

// Stands in for the display the test asks for: the real one realizes the
// palette, and one that maps fewer entries answers in its place.
UINT RealizeOnTestDisplay(RealizeCalls::Proc real, HDC dc)
{
    // The real call is made even when another answer is forced: with 100 forced and 236 mapped,
    // the caller gets 100 and LastRealRealize 236.
    const UINT mapped = real(dc);
    gLastRealRealize = mapped;
    const int64_t refused = gRefused.load();
    return refused >= 0 ? static_cast<UINT>(refused) : mapped;
}

BOOL AnimateSlowly(AnimateCalls::Proc real, HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries)
{
    // Signalled before the sleep, so the waiting test goes on while this call is still under way.
    SetEvent(gAnimateEntered);
    Sleep(gAnimateDelayMs.load());
    return real(palette, start, count, entries);
}

const char* CallName(Call call)
{
    switch (call) {
    case Call::kSelectPalette: return "SelectPalette";
    case Call::kSetSystemPaletteUse: return "SetSystemPaletteUse";
    case Call::kRealizePalette: return "RealizePalette";
    case Call::kSetSysColors: return "SetSysColors";
    case Call::kDeleteObject: return "DeleteObject";
    }
    return "?";
}

}  // namespace

// ---- surfaces ---------------------------------------------------------------

namespace {

HPALETTE MakeOneColourPalette(BYTE red, BYTE green, BYTE blue)
{
    struct {
        WORD version;
        WORD count;
        PALETTEENTRY entry;
    } record = {0x300, 1, {red, green, blue, 0}};
    return CreatePalette(reinterpret_cast<const LOGPALETTE*>(&record));
}

}  // namespace

// On false, what was made so far stays in s; CloseTestSurfaces tests each handle and so takes a
// half-open set.
bool OpenTestSurfaces(TestSurfaces& s)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA c = {};
        c.style = CS_OWNDC;
        c.lpfnWndProc = &DefWindowProcA;
        c.hInstance = GetModuleHandleA(nullptr);
        c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        c.lpszClassName = kWindowClass;
        registered = RegisterClassA(&c) != 0;
    }
    s.window = CreateWindowExA(WS_EX_TOPMOST, kWindowClass, "Palette test", WS_POPUP | WS_VISIBLE, 0, 0,
                               kWindowWidth, kWindowHeight, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (s.window == nullptr) return false;
    UpdateWindow(s.window);
    s.screenDC = GetDC(s.window);
    if (s.screenDC == nullptr) return false;
    s.memoryDC = CreateCompatibleDC(s.screenDC);
    // Made from the screen DC: a new memory DC holds a monochrome bitmap, and a bitmap compatible
    // with it would be monochrome too.
    s.bitmap = CreateCompatibleBitmap(s.screenDC, kWindowWidth, kWindowHeight);
    if (s.memoryDC == nullptr || s.bitmap == nullptr) return false;
    s.previousBitmap = static_cast<HBITMAP>(SelectObject(s.memoryDC, s.bitmap));
    // Two different palettes, neither the stock one, so a test can tell whether each DC got its
    // own back.
    s.screenPrevious = MakeOneColourPalette(0x12, 0x34, 0x56);
    s.memoryPrevious = MakeOneColourPalette(0x65, 0x43, 0x21);
    if (s.screenPrevious == nullptr || s.memoryPrevious == nullptr) return false;
    SelectPalette(s.screenDC, s.screenPrevious, TRUE);
    SelectPalette(s.memoryDC, s.memoryPrevious, TRUE);
    return SelectedPalette(s.screenDC) == s.screenPrevious && SelectedPalette(s.memoryDC) == s.memoryPrevious;
}

void CloseTestSurfaces(TestSurfaces& s)
{
    const auto stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    if (s.memoryDC != nullptr) {
        // A palette or bitmap can't be properly deleted while a DC holds it, so both are swapped
        // out before the DeleteObject calls below.
        SelectPalette(s.memoryDC, stock, TRUE);
        if (s.previousBitmap != nullptr) SelectObject(s.memoryDC, s.previousBitmap);
        DeleteDC(s.memoryDC);
    }
    if (s.screenDC != nullptr) {
        SelectPalette(s.screenDC, stock, TRUE);
        RealizePalette(s.screenDC);
        ReleaseDC(s.window, s.screenDC);
    }
    if (s.bitmap != nullptr) DeleteObject(s.bitmap);
    if (s.screenPrevious != nullptr) DeleteObject(s.screenPrevious);
    if (s.memoryPrevious != nullptr) DeleteObject(s.memoryPrevious);
    if (s.window != nullptr) DestroyWindow(s.window);
    s = TestSurfaces{};
}

HPALETTE SelectedPalette(HDC dc)
{
    return static_cast<HPALETTE>(GetCurrentObject(dc, OBJ_PAL));
}

// ---- recording --------------------------------------------------------------

std::string RecordedCall::Describe() const
{
    // unsigned long has 32 bits on Windows, so a 64-bit handle shows its low half. The longest
    // text is 19 characters of name, two 8-digit numbers and 12 of punctuation: 47.
    char text[160];
    snprintf(text, sizeof text, "%s(0x%lx, 0x%lx) -> ", CallName(call), static_cast<unsigned long>(first),
             static_cast<unsigned long>(second));
    std::string line = text;
    if (result == kAnyResult) return line + "any";
    snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(result));
    return line + text;
}

bool InstallRecorder()
{
    bool all = SelectCalls::Install("gdi32.dll", "SelectPalette");
    // Install stands left of && so that it runs even after an earlier one has failed.
    all = UseCalls::Install("gdi32.dll", "SetSystemPaletteUse") && all;
    all = RealizeCalls::Install("gdi32.dll", "RealizePalette") && all;
    all = DeleteCalls::Install("gdi32.dll", "DeleteObject") && all;
    all = AnimateCalls::Install("gdi32.dll", "AnimatePalette") && all;
    all = ColourCalls::Install("user32.dll", "SetSysColors") && all;
    RealizeCalls::SetStandIn(&RealizeOnTestDisplay);
    return all;
}

void RemoveRecorder()
{
    gRefused = -1;
    SelectCalls::Remove();
    UseCalls::Remove();
    RealizeCalls::Remove();
    DeleteCalls::Remove();
    AnimateCalls::Remove();
    ColourCalls::Remove();
}

// Call it on the thread under test. AnimateCalls isn't cleared or merged, so its count runs on
// across recordings.
void BeginRecording()
{
    gRecordingThread = GetCurrentThreadId();
    SelectCalls::Clear();
    UseCalls::Clear();
    RealizeCalls::Clear();
    DeleteCalls::Clear();
    ColourCalls::Clear();
}

std::vector<RecordedCall> EndRecording()
{
    std::vector<RecordedCall> calls;
    Collect<SelectCalls>(calls, [](const SelectCalls::Call& c) {
        // The background flag is folded into the second value by Forced, so that the same palette
        // selected with the other flag compares as different.
        const auto& [dc, palette, background] = c.args;
        return RecordedCall{Call::kSelectPalette, Handle(dc), background ? Forced(palette) : Handle(palette),
                            static_cast<uint32_t>(Handle(c.result)), c.order};
    });
    Collect<UseCalls>(calls, [](const UseCalls::Call& c) {
        const auto& [dc, use] = c.args;
        return RecordedCall{Call::kSetSystemPaletteUse, Handle(dc), use, c.result, c.order};
    });
    Collect<RealizeCalls>(calls, [](const RealizeCalls::Call& c) {
        return RecordedCall{Call::kRealizePalette, Handle(std::get<0>(c.args)), 0, c.result, c.order};
    });
    Collect<ColourCalls>(calls, [](const ColourCalls::Call& c) {
        // Only the number of colours is kept, not which ones or their values. A nonzero BOOL
        // becomes 1, so successful results compare equal.
        return RecordedCall{Call::kSetSysColors, 0, static_cast<uintptr_t>(std::get<0>(c.args)), c.result ? 1u : 0u,
                            c.order};
    });
    Collect<DeleteCalls>(calls, [](const DeleteCalls::Call& c) {
        return RecordedCall{Call::kDeleteObject, Handle(std::get<0>(c.args)), 0, c.result ? 1u : 0u, c.order};
    });
    // Collect appended the calls function by function; the order number puts them back in the
    // sequence in which they were made.
    std::sort(calls.begin(), calls.end(),
              [](const RecordedCall& a, const RecordedCall& b) { return a.order < b.order; });
    return calls;
}

std::string CompareCalls(const std::vector<RecordedCall>& got, const std::vector<RecordedCall>& wanted)
{
    const auto same = [](const RecordedCall& g, const RecordedCall& w) {
        return g.call == w.call && g.first == w.first && g.second == w.second &&
               (w.result == kAnyResult || g.result == w.result);
    };
    const auto text = [](const RecordedCall& call, const RecordedCall*) { return call.Describe(); };
    return CompareSequences<RecordedCall>("call", got, wanted, same, text);
}

// ---- stand-ins for displays -------------------------------------------------

bool SlowDownAnimate(DWORD delayMs)
{
    // Drops a signal left by an earlier call, so that the wait below ends only on a call entered
    // after this line.
    ResetEvent(gAnimateEntered);
    gAnimateDelayMs = delayMs;
    AnimateCalls::SetStandIn(&AnimateSlowly);
    return WaitForSingleObject(gAnimateEntered, kBoundedWaitMs) == WAIT_OBJECT_0;
}

void SetRefusedRealize(int64_t answer)
{
    // Takes effect at the next RealizePalette; a negative value lets the real count through again.
    gRefused = answer;
}

UINT LastRealRealize()
{
    return gLastRealRealize.load();
}
