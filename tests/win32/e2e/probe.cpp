// The end-to-end tests' eyes and hands inside the Wine session: a console
// program that reads one command per line on stdin (fields separated by tabs,
// text in UTF-8) and answers each with one line of JSON on stdout. It looks at
// windows, system colours and the screen, and acts on windows as another
// program would (titles, messages); probe_system.cpp has its commands on the
// registry and on processes. It never touches a window it was not told about,
// and restores nothing by itself: the driver owns every change it asks for.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/win32/e2e/probe_system.h"
#include "tests/win32/e2e/probe_text.h"

namespace {

constexpr DWORD kSendTimeoutMs = 3000;  // ms a sent message may take before the probe gives up


std::string WindowTitle(HWND window)
{
    // Stays empty if the read fails. At most 511 UTF-16 units come back, at up to 3 bytes each
    // 1533 bytes, which fits the 2048-byte buffer in Utf8.
    wchar_t text[512] = L"";
    // Read without sending WM_GETTEXT: what the window really holds, even when it is busy.
    InternalGetWindowText(window, text, 512);
    return Utf8(text);
}

std::string WindowClass(HWND window)
{
    wchar_t text[256] = L"";
    GetClassNameW(window, text, 256);
    return Utf8(text);
}

// The edges as left, top, right, bottom, not a width and height. Four numbers of up to 11
// characters, three commas, two brackets and the final zero make 50 bytes of the 64.
std::string RectJson(const RECT& rect)
{
    char text[64];
    std::snprintf(text, sizeof(text), "[%ld,%ld,%ld,%ld]", rect.left, rect.top, rect.right, rect.bottom);
    return text;
}

std::string PointJson(const POINT& point)
{
    char text[32];
    std::snprintf(text, sizeof(text), "[%ld,%ld]", point.x, point.y);
    return text;
}

std::string WindowSummary(HWND window)
{
    // A window may vanish between being listed and being described; the pid then stays 0 and the
    // texts come out empty.
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    Json json;
    json.Number("hwnd", HandleNumber(window));
    json.Text("class", WindowClass(window));
    json.Text("title", WindowTitle(window));
    json.Number("pid", pid);
    json.Bool("visible", IsWindowVisible(window));
    return json.Close();
}

// Shared by EnumWindows and EnumChildWindows, with the vector's address passed as the LPARAM.
// Returning TRUE keeps the enumeration going; the windows are described only after it has ended.
BOOL CALLBACK CollectWindow(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

std::string ListJson(const std::vector<HWND>& windows)
{
    std::string list = "[";
    for (size_t i = 0; i < windows.size(); ++i) {
        if (i) list += ',';
        list += WindowSummary(windows[i]);
    }
    list += ']';
    return list;
}

std::string CommandWindows(const Fields&)
{
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    Json json;
    json.Raw("windows", ListJson(windows));
    return json.Close();
}

// An empty field becomes a null pointer, which FindWindowW takes as "match anything". Both fields
// must still be present, so a search by title alone leaves the class field empty between two tabs.
// No match answers hwnd 0.
std::string CommandFind(const Fields& f)
{
    const std::wstring className = Wide(f.at(1));
    const std::wstring title = Wide(f.at(2));
    HWND window = FindWindowW(className.empty() ? nullptr : className.c_str(), title.empty() ? nullptr : title.c_str());
    Json json;
    json.Number("hwnd", HandleNumber(window));
    return json.Close();
}

std::string CommandInfo(const Fields& f)
{
    HWND window = Handle(f.at(1));
    Json json;
    json.Bool("exists", IsWindow(window));
    // A dead handle answers with "exists" alone, so the driver must check that before it reads
    // another field.
    if (!IsWindow(window)) return json.Close();
    RECT rect;
    GetWindowRect(window, &rect);
    RECT client;
    GetClientRect(window, &client);
    // The client rectangle always starts at (0, 0), so the screen position of that corner is
    // reported separately.
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    std::vector<HWND> children;
    // Goes down through all levels, so "children" is a flat list that includes grandchildren.
    EnumChildWindows(window, CollectWindow, reinterpret_cast<LPARAM>(&children));
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    json.Text("class", WindowClass(window));
    json.Text("title", WindowTitle(window));
    // The cast comes before the widening to 64 bits: a style with the top bit set is a negative
    // LONG and would otherwise print as a huge sign-extended number.
    json.Number("style", static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)));
    json.Number("exstyle", static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
    json.Raw("rect", RectJson(rect));
    json.Raw("client", RectJson(client));
    json.Raw("origin", PointJson(origin));
    // The parent of a top-level window is the desktop, reported here as 0. GA_PARENT never yields
    // the owner, which has its own field below.
    json.Number("parent", HandleNumber(GetAncestor(window, GA_PARENT) == GetDesktopWindow() ? nullptr : GetAncestor(window, GA_PARENT)));
    json.Number("owner", HandleNumber(GetWindow(window, GW_OWNER)));
    json.Bool("visible", IsWindowVisible(window));
    json.Number("pid", pid);
    json.Raw("children", ListJson(children));
    return json.Close();
}

// Both verbs end by reading the title back, so the driver sees what the window holds now, whatever
// the call itself reported.
std::string CommandSetText(const Fields& f)
{
    HWND window = Handle(f.at(1));
    Json json;
    if (f.at(0) == "settext") {
        json.Bool("result", SetWindowTextW(window, Wide(f.at(2)).c_str()));
    } else {  // sendtext: WM_SETTEXT itself, as any program may send it
        // Stays 0 when the send times out; "sent" tells that apart from a window that answered 0.
        DWORD_PTR result = 0;
        const std::wstring text = Wide(f.at(2));
        const LRESULT sent = SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                                                 SMTO_ABORTIFHUNG, kSendTimeoutMs, &result);
        json.Bool("sent", sent != 0);
        json.Number("result", result);
    }
    json.Text("title", WindowTitle(window));
    return json.Close();
}

// move HWND X Y: the window's top left to (X, Y), as another program may put it.
std::string CommandMove(const Fields& f)
{
    // The coordinates go through atoi, as they may be negative on a monitor left of or above the
    // primary one. SWP_NOSIZE makes the two zeros for the size ignored, and the other flags leave
    // stacking order and activation alone.
    const BOOL moved = SetWindowPos(Handle(f.at(1)), nullptr, std::atoi(f.at(2).c_str()), std::atoi(f.at(3).c_str()),
                                    0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Json json;
    json.Number("moved", moved ? 1 : 0);
    return json.Close();
}

// The message and both parameters are plain numbers and all must be given, zeros included. For
// post, "result" says only that the message was queued; send waits for the window's answer, up to
// kSendTimeoutMs.
std::string CommandMessage(const Fields& f)
{
    HWND window = Handle(f.at(1));
    const UINT message = static_cast<UINT>(Number(f.at(2)));
    const WPARAM wParam = Number(f.at(3));
    const LPARAM lParam = static_cast<LPARAM>(Number(f.at(4)));
    Json json;
    if (f.at(0) == "post") {
        json.Bool("result", PostMessageA(window, message, wParam, lParam));
    } else {
        DWORD_PTR result = 0;
        json.Bool("sent", SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result) != 0);
        json.Number("result", result);
    }
    return json.Close();
}

std::string CommandDialogItem(const Fields& f)
{
    HWND item = GetDlgItem(Handle(f.at(1)), static_cast<int>(Number(f.at(2))));
    Json json;
    // An unknown control answers hwnd 0 and leaves out the rectangle and title.
    json.Number("hwnd", HandleNumber(item));
    if (item) {
        RECT rect;
        GetWindowRect(item, &rect);
        json.Raw("rect", RectJson(rect));
        json.Text("title", WindowTitle(item));
    }
    return json.Close();
}

// Each monitor as {"rect": [...], "primary": 0 or 1}.
BOOL CALLBACK AddMonitorJson(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    auto& list = *reinterpret_cast<std::string*>(data);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    // Needs cbSize set beforehand. A monitor that cannot be read is skipped, and TRUE lets the
    // enumeration go on to the next.
    if (!GetMonitorInfoA(monitor, &info)) return TRUE;
    // The caller starts the list with "[", so a length above 1 means an entry is already there.
    // Counting text rather than monitors keeps a skipped one from leaving a stray comma.
    if (list.size() > 1) list += ',';
    list += "{\"rect\":" + RectJson(info.rcMonitor) +
            ",\"primary\":" + ((info.dwFlags & MONITORINFOF_PRIMARY) ? "1" : "0") + "}";
    return TRUE;
}

std::string CommandScreen(const Fields&)
{
    HDC screen = GetDC(nullptr);
    Json json;
    json.Number("width", static_cast<DWORD>(GetSystemMetrics(SM_CXSCREEN)));
    json.Number("height", static_cast<DWORD>(GetSystemMetrics(SM_CYSCREEN)));
    json.Number("bits", static_cast<DWORD>(GetDeviceCaps(screen, BITSPIXEL)));
    json.Number("rastercaps", static_cast<DWORD>(GetDeviceCaps(screen, RASTERCAPS)));
    json.Number("sizepalette", static_cast<DWORD>(GetDeviceCaps(screen, SIZEPALETTE)));
    json.Number("palette_use", GetSystemPaletteUse(screen));
    // The screen's device context is borrowed, and is given back once the last capability has been
    // read.
    ReleaseDC(nullptr, screen);
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    json.Raw("cursor", PointJson(cursor));
    json.Number("foreground", HandleNumber(GetForegroundWindow()));
    json.Number("desktop", HandleNumber(GetDesktopWindow()));
    // The clock every process of the prefix shares: what the saver seeds from.
    json.Number("ticks", GetTickCount());
    // The left and top may be negative, so the far edges are sums: a left of -800 and a width of
    // 1824 give a right edge of 1024.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    json.Raw("virtual", RectJson(RECT{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                                      top + GetSystemMetrics(SM_CYVIRTUALSCREEN)}));
    std::string monitors = "[";
    EnumDisplayMonitors(nullptr, nullptr, &AddMonitorJson, reinterpret_cast<LPARAM>(&monitors));
    monitors += ']';
    json.Raw("monitors", monitors);
    std::string colours = "[";
    // Each colour is a decimal COLORREF with red in the lowest byte: pure red is 255, pure blue
    // 16711680.
    for (int element = 0; element < 20; ++element) {
        if (element) colours += ',';
        colours += std::to_string(GetSysColor(element));
    }
    colours += ']';
    json.Raw("syscolors", colours);
    return json.Close();
}

// WM_HELP as the platform sends it for a window: with a HELPINFO of its own.
std::string CommandHelp(const Fields& f)
{
    HWND window = Handle(f.at(1));
    HELPINFO help = {};
    help.cbSize = sizeof(help);
    // Says that the help is for a window or control and not a menu item, which makes hItemHandle a
    // window handle.
    help.iContextType = HELPINFO_WINDOW;
    help.iCtrlId = GetDlgCtrlID(window);
    help.hItemHandle = window;
    GetCursorPos(&help.MousePos);
    DWORD_PTR result = 0;
    Json json;
    json.Bool("sent", SendMessageTimeoutA(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&help), SMTO_ABORTIFHUNG,
                                          kSendTimeoutMs, &result) != 0);
    json.Number("result", result);
    return json.Close();
}

// Verbs that share a handler are told apart again inside it, where the last branch takes whatever
// was not matched. A new verb must therefore be added both here and in its handler.
std::string Run(const Fields& f)
{
    const std::string& verb = f.at(0);
    if (verb == "windows") return CommandWindows(f);
    if (verb == "find") return CommandFind(f);
    if (verb == "info") return CommandInfo(f);
    if (verb == "settext" || verb == "sendtext") return CommandSetText(f);
    if (verb == "send" || verb == "post") return CommandMessage(f);
    if (verb == "move") return CommandMove(f);
    if (verb == "dlgitem") return CommandDialogItem(f);
    if (verb == "screen") return CommandScreen(f);
    if (verb == "regget" || verb == "regset" || verb == "regdel") return CommandRegistry(f);
    if (verb == "journalset" || verb == "journalfile" || verb == "journalundo") return CommandJournal(f);
    if (verb == "refuse") return CommandRefuse(f);
    if (verb == "load") return CommandLoad(f);
    if (verb == "help") return CommandHelp(f);
    if (verb == "spawn") return CommandSpawn(f);
    if (verb == "wait" || verb == "terminate") return CommandWait(f);
    Json json;
    json.Text("error", std::string("unknown command ").append(verb));
    return json.Close();
}

}  // namespace

int main()
{
    // A failed module load must not put up a message box, which nobody would answer. Programs
    // started by spawn inherit this mode.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    char line[4096];
    std::printf("{\"ready\":true}\n");
    // Output to a pipe is buffered, so without a flush here and after each answer the driver would
    // wait for a line that never left the probe.
    std::fflush(stdout);
    while (std::fgets(line, sizeof(line), stdin)) {
        Fields fields = SplitLine(line);
        // An empty line gives no fields and ends the session just as "quit" does.
        if (fields.empty() || fields[0] == "quit") break;
        std::string answer;
        // The handlers fetch fields with at(), which throws when one is missing. Catching it here
        // keeps the session alive and still gives one line of answer per command. Bad hex digits,
        // which make Unhex throw, get the same wording.
        try {
            answer = Run(fields);
        } catch (const std::exception&) {
            Json json;
            json.Text("error", std::string("missing arguments for ").append(fields[0]));
            answer = json.Close();
        }
        std::printf("%s\n", answer.c_str());
        std::fflush(stdout);
    }
    // Reached on "quit", on an empty line and at the end of stdin, so the hook and the spawned
    // programs also go when the driver just closes the pipe.
    EndSystemChanges();
    return 0;
}
