/*
 * Helps the Win32 tests observe and steer the system: it compares and describes recorded messages,
 * redirects the executable's imports, finds windows, and builds or splits DOS paths. Comparisons
 * answer with text for a failure message. System-wide settings come as a reader and a writer, for
 * colours and for palette use, so that a test can save the state first and put it back at the end;
 * nothing here restores it by itself.
 */
#include "win32_test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>


namespace {

BOOL CALLBACK NoteDialog(HWND window, LPARAM found)
{
    // "#32770" is the window class the system gives its dialog boxes. TRUE goes on to the next
    // window; FALSE ends the enumeration at the first visible dialog.
    if (ClassNameOf(window) != "#32770" || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

}  // namespace

// ---- message pumps ----------------------------------------------------------

void PumpFor(DWORD ms)
{
    // The condition never holds, so ms alone sets the limit.
    PumpUntil([] { return false; }, ms);
}

// ---- the import table -------------------------------------------------------

void* ReplaceImport(const char* module, const char* function, void* replacement)
{
    // Works on the import table of the running executable, so only calls it makes through that
    // table are redirected; calls from other modules and addresses from GetProcAddress are not.
    // The old address is returned so that a second call can put it back, and null means that no
    // such import was found.
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0; ++d) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), module) != 0) continue;
        // The loader fills the FirstThunk slots with addresses, while OriginalFirstThunk still
        // leads to the names. The two tables run in parallel, so names and slots advance together.
        const DWORD namesAt = d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries a number in place of a name's address, so there is
            // nothing to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            DWORD protection = 0;
            // The slot may lie on a read-only page, where writing would fault; its protection is
            // opened for the one write and then put back.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            void* original = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            FlushInstructionCache(GetCurrentProcess(), nullptr, 0);
            return original;
        }
    }
    return nullptr;
}

// ---- sequences --------------------------------------------------------------

namespace {

std::string MessageName(UINT message)
{
    switch (message) {
    case WM_CLOSE: return "WM_CLOSE";
    case WM_APP: return "WM_APP";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_RBUTTONDOWN: return "WM_RBUTTONDOWN";
    case WM_MBUTTONDOWN: return "WM_MBUTTONDOWN";
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
    case WM_SETCURSOR: return "WM_SETCURSOR";
    case WM_SHOWWINDOW: return "WM_SHOWWINDOW";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_NCDESTROY: return "WM_NCDESTROY";
    case WM_HELP: return "WM_HELP";
    case WM_CONTEXTMENU: return "WM_CONTEXTMENU";
    case WM_SYSCOMMAND: return "WM_SYSCOMMAND";
    }
    // Other messages appear by number: WM_TIMER gives "0x0113".
    char text[16];
    snprintf(text, sizeof(text), "0x%04X", message);
    return text;
}

std::string Describe(const MessageEntry& entry, unsigned shown)
{
    char text[48];
    std::string line = MessageName(entry.message);
    // The caller's bits choose which parameters appear, while the nested mark comes from the entry
    // itself. A WM_KEYDOWN with wParam 27 and only kWParam shown reads "WM_KEYDOWN wParam=0x1B".
    if (shown & kWParam) {
        snprintf(text, sizeof(text), " wParam=0x%lX", static_cast<unsigned long>(entry.wParam));
        line += text;
    }
    if (shown & kLParam) {
        snprintf(text, sizeof(text), " lParam=0x%lX", static_cast<unsigned long>(entry.lParam));
        line += text;
    }
    if (entry.flags & kNested) line += " (nested)";
    return line;
}

}  // namespace

std::string CompareMessages(std::span<const MessageEntry> got, std::span<const MessageEntry> wanted)
{
    // The wanted entry's flags decide how strict the match is: a parameter it does not flag may
    // have any value. Nesting has to agree both ways, so an unexpected nested message is a
    // difference too.
    const auto same = [](const MessageEntry& g, const MessageEntry& w) {
        return g.message == w.message && (g.flags & kNested) == (w.flags & kNested) &&
               (!(w.flags & kWParam) || g.wParam == w.wParam) && (!(w.flags & kLParam) || g.lParam == w.lParam);
    };
    // Given an entry to go by, shows only the parameters that entry flags; without one, those in
    // kParameters.
    const auto text = [](const MessageEntry& entry, const MessageEntry* as) {
        return Describe(entry, as != nullptr ? as->flags : kParameters);
    };
    return CompareSequences("message", got, wanted, same, text);
}

std::vector<MessageEntry> MessagesOf(std::span<const MessageEntry> sequence, std::initializer_list<UINT> messages)
{
    std::vector<MessageEntry> picked;
    // The sequence is the outer loop, so the picked entries keep their recorded order, whatever
    // the order of the wanted messages.
    for (const MessageEntry& entry : sequence)
        for (UINT message : messages)
            if (entry.message == message) picked.push_back(entry);
    return picked;
}

// ---- windows, threads and GDI objects ---------------------------------------

std::string ClassNameOf(HWND window)
{
    // Starts empty, so a failed call gives an empty name; a name of more than 127 characters is
    // cut.
    char name[128] = "";
    GetClassNameA(window, name, sizeof(name));
    return name;
}

std::string TitleOf(HWND window)
{
    char title[128] = "";
    GetWindowTextA(window, title, sizeof(title));
    return title;
}

HWND FindThreadDialog()
{
    HWND found = nullptr;
    // NoteDialog writes its find through this pointer, and found stays null when the calling
    // thread has no visible dialog.
    EnumThreadWindows(GetCurrentThreadId(), NoteDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The copy stays valid after the original handle is closed, and the caller must close it.
HANDLE DuplicateThread(HANDLE thread)
{
    HANDLE copy = nullptr;
    if (thread == nullptr ||
        !DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return nullptr;
    }
    return copy;
}

bool GdiObjectExists(HGDIOBJ object)
{
    // GetObjectType returns 0 for a handle that no longer names a GDI object.
    return object != nullptr && GetObjectType(object) != 0;
}

// ---- system state -----------------------------------------------------------

double NowMs()
{
    // The counter's frequency is fixed while the system runs, so it is asked for once. At
    // 10,000,000 ticks a second this is 10,000, and 25,000 ticks make 2.5 ms.
    static const double ticksPerMs = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / ticksPerMs;
}

BOOL RunningFlag()
{
    BOOL running = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0);
    return running;
}

SystemColours ReadSystemColours()
{
    SystemColours colours{};
    for (int i = 0; i < kSystemColourCount; ++i) colours[i] = GetSysColor(i);
    return colours;
}

void WriteSystemColours(const SystemColours& colours)
{
    // SetSysColors takes pairs of index and colour; the indices 0, 1, 2 and so on match the order
    // ReadSystemColours fills in. The change reaches the whole desktop, not just this process.
    INT elements[kSystemColourCount];
    for (int i = 0; i < kSystemColourCount; ++i) elements[i] = i;
    SetSysColors(kSystemColourCount, elements, colours.data());
}

std::string DescribeColourDifference(const SystemColours& got, const SystemColours& wanted)
{
    // Stops at the first difference; an empty text means that the two sets are equal.
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != wanted[i]) {
            char text[96];
            snprintf(text, sizeof text, "system colour %u is 0x%06lx, wanted 0x%06lx", static_cast<unsigned>(i),
                     got[i], wanted[i]);
            return text;
        }
    }
    return "";
}

UINT PaletteUse()
{
    // The system palette belongs to the display, so the device context is the whole screen's, and
    // it must be released after use.
    HDC screen = GetDC(nullptr);
    const UINT use = GetSystemPaletteUse(screen);
    ReleaseDC(nullptr, screen);
    return use;
}

void SetPaletteUse(UINT use)
{
    HDC screen = GetDC(nullptr);
    SetSystemPaletteUse(screen, use);
    ReleaseDC(nullptr, screen);
}

// ---- palettes ---------------------------------------------------------------

std::string DescribeEntry(const PALETTEENTRY& e)
{
    char text[48];
    snprintf(text, sizeof text, "(%u, %u, %u, flags %u)", e.peRed, e.peGreen, e.peBlue, e.peFlags);
    return text;
}

bool SameEntry(const PALETTEENTRY& a, const PaletteEntry& b)
{
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue && a.peFlags == b.peFlags;
}

std::vector<int> MatchingWindows(const PaletteTable& table, const PALETTEENTRY (&animated)[kAnimatedEntries])
{
    std::vector<int> found;
    // Level k matches when all the animated entries equal the table's entries from
    // CycleWindowStart(k) on. Several levels can match if the table repeats colours, so all are
    // returned; none gives an empty list.
    for (int k = 0; k < kRampLevels; ++k) {
        bool same = true;
        for (int i = 0; i < kAnimatedEntries && same; ++i) {
            same = SameEntry(animated[i], table.palPalEntry[CycleWindowStart(k) + i]);
        }
        if (same) found.push_back(k);
    }
    return found;
}

// ---- paths ------------------------------------------------------------------

std::string DosPath(const char* unixPath)
{
    // Wine maps drive Z: to the Unix root by default, so "/opt/a/b.dll" becomes "Z:\opt\a\b.dll".
    std::string path = "Z:";
    for (const char* c = unixPath; *c; ++c) path += *c == '/' ? '\\' : *c;
    return path;
}

std::string ProgramPath()
{
    char path[MAX_PATH] = "";
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    // A length equal to the buffer's size means the path was cut; an empty path is returned
    // instead of a wrong one.
    return length > 0 && length < sizeof(path) ? path : "";
}

std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string SystemDirectoryFile(const char* file)
{
    char directory[MAX_PATH];
    const UINT length = GetSystemDirectoryA(directory, sizeof(directory));
    // When the buffer is too small the call returns the size it needs, so both that and 0 count as
    // failure.
    if (length == 0 || length >= sizeof(directory)) return "";
    return std::string(directory) + "\\" + file;
}

// Compares the text alone, ignoring case: a short name and a long name of one file count as
// different.
bool SamePath(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }
