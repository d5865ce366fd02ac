// The end-to-end tests' eyes and hands inside the Wine session: a console
// program that reads one command per line on stdin (fields separated by tabs,
// text in UTF-8) and answers each with one line of JSON on stdout. It looks at
// windows, the registry, system colours and the screen, and acts on windows as
// another program would (titles, messages, a creation-refusing hook). It never
// touches a window it was not told about, and restores nothing by itself: the
// driver owns every change it asks for.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/win32/e2e/probe_text.h"

namespace {

constexpr DWORD kSendTimeoutMs = 3000;  // ms a sent message may take before the probe gives up

using Fields = std::vector<std::string>;

HWND Handle(const std::string& text) { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoul(text.c_str(), nullptr, 0))); }
UINT_PTR Number(const std::string& text) { return static_cast<UINT_PTR>(std::strtoul(text.c_str(), nullptr, 0)); }
UINT_PTR HandleNumber(const void* handle) { return reinterpret_cast<UINT_PTR>(handle); }

std::string WindowTitle(HWND window)
{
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
    if (!IsWindow(window)) return json.Close();
    RECT rect;
    GetWindowRect(window, &rect);
    RECT client;
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    std::vector<HWND> children;
    EnumChildWindows(window, CollectWindow, reinterpret_cast<LPARAM>(&children));
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    json.Text("class", WindowClass(window));
    json.Text("title", WindowTitle(window));
    json.Number("style", static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)));
    json.Number("exstyle", static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
    json.Raw("rect", RectJson(rect));
    json.Raw("client", RectJson(client));
    json.Raw("origin", PointJson(origin));
    json.Number("parent", HandleNumber(GetAncestor(window, GA_PARENT) == GetDesktopWindow() ? nullptr : GetAncestor(window, GA_PARENT)));
    json.Number("owner", HandleNumber(GetWindow(window, GW_OWNER)));
    json.Bool("visible", IsWindowVisible(window));
    json.Number("pid", pid);
    json.Raw("children", ListJson(children));
    return json.Close();
}

std::string CommandSetText(const Fields& f)
{
    HWND window = Handle(f.at(1));
    Json json;
    if (f.at(0) == "settext") {
        json.Bool("result", SetWindowTextW(window, Wide(f.at(2)).c_str()));
    } else {  // sendtext: WM_SETTEXT itself, as any program may send it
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
    json.Number("hwnd", HandleNumber(item));
    if (item) {
        RECT rect;
        GetWindowRect(item, &rect);
        json.Raw("rect", RectJson(rect));
        json.Text("title", WindowTitle(item));
    }
    return json.Close();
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
    ReleaseDC(nullptr, screen);
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    json.Raw("cursor", PointJson(cursor));
    json.Number("foreground", HandleNumber(GetForegroundWindow()));
    json.Number("desktop", HandleNumber(GetDesktopWindow()));
    std::string colours = "[";
    for (int element = 0; element < 20; ++element) {
        if (element) colours += ',';
        colours += std::to_string(GetSysColor(element));
    }
    colours += ']';
    json.Raw("syscolors", colours);
    return json.Close();
}

// Samples the window's pixels through its own device context on a grid:
// how many are not black, and a digest that changes when the picture does.
std::string CommandPixels(const Fields& f)
{
    HWND window = Handle(f.at(1));
    const int step = static_cast<int>(Number(f.at(2)));
    RECT client = {0, 0, 0, 0};
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    DWORD lit = 0, total = 0, digest = 2166136261u;
    for (int y = step / 2; y < client.bottom; y += step)
        for (int x = step / 2; x < client.right; x += step) {
            const COLORREF colour = GetPixel(dc, x, y);
            ++total;
            if (colour != CLR_INVALID && (colour & 0xFFFFFF) != 0) ++lit;
            digest = (digest ^ colour) * 16777619u;
        }
    ReleaseDC(window, dc);
    Json json;
    json.Number("total", total);
    json.Number("lit", lit);
    json.Number("digest", digest);
    return json.Close();
}

HKEY Root(const std::string& name) { return name == "HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

std::string CommandRegistry(const Fields& f)
{
    const std::string& verb = f.at(0);
    HKEY key = nullptr;
    Json json;
    LONG status;
    if (verb == "regset")
        status = RegCreateKeyExA(Root(f.at(1)), f.at(2).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    else
        status = RegOpenKeyExA(Root(f.at(1)), f.at(2).c_str(), 0, KEY_ALL_ACCESS, &key);
    if (status != ERROR_SUCCESS) {
        json.Bool("exists", false);
        json.Number("status", static_cast<DWORD>(status));
        return json.Close();
    }
    const char* name = f.at(3).c_str();
    if (verb == "regget") {
        BYTE data[1024];
        DWORD size = sizeof(data), type = 0;
        status = RegQueryValueExA(key, name, nullptr, &type, data, &size);
        json.Bool("exists", status == ERROR_SUCCESS);
        if (status == ERROR_SUCCESS) {
            json.Number("type", type);
            json.Text("data", Hex(data, size));
        }
    } else if (verb == "regset") {
        const std::vector<BYTE> data = Unhex(f.at(5));
        status = RegSetValueExA(key, name, 0, static_cast<DWORD>(Number(f.at(4))), data.data(), static_cast<DWORD>(data.size()));
        json.Bool("exists", status == ERROR_SUCCESS);
    } else {  // regdel
        status = RegDeleteValueA(key, name);
        json.Bool("exists", false);
    }
    json.Number("status", static_cast<DWORD>(status));
    RegCloseKey(key);
    return json.Close();
}

// A global CBT hook from a module of ours that refuses the saver's window: the
// one way another program can make the saver's CreateWindowExA fail.
HHOOK gRefusingHook = nullptr;

std::string CommandRefuse(const Fields& f)
{
    Json json;
    if (f.at(1) == "on" && !gRefusingHook) {
        HMODULE module = LoadLibraryA(f.at(2).c_str());
        auto procedure = module ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(module, "RefuseSaverWindow"))) : nullptr;
        if (procedure) gRefusingHook = SetWindowsHookExA(WH_CBT, procedure, module, 0);
    } else if (f.at(1) == "off" && gRefusingHook) {
        UnhookWindowsHookEx(gRefusingHook);
        gRefusingHook = nullptr;
    }
    json.Bool("hooked", gRefusingHook != nullptr);
    return json.Close();
}

// Loads a module by the name given, the way a careless program would: the
// control that shows a planted module really is found there.
std::string CommandLoad(const Fields& f)
{
    HMODULE module = LoadLibraryA(f.at(1).c_str());
    char path[MAX_PATH] = "";
    if (module) GetModuleFileNameA(module, path, sizeof(path));
    Json json;
    json.Text("path", path);
    if (module) FreeLibrary(module);
    return json.Close();
}

// WM_HELP as the platform sends it for a window: with a HELPINFO of its own.
std::string CommandHelp(const Fields& f)
{
    HWND window = Handle(f.at(1));
    HELPINFO help = {};
    help.cbSize = sizeof(help);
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

// Programs started with an exact command line, which the Unix side cannot
// give: wine quotes any argument with a blank or a tab in it.
struct Spawned {
    DWORD pid;
    HANDLE process;
};
std::vector<Spawned> gSpawned;

HANDLE SpawnedProcess(DWORD pid)
{
    for (const Spawned& spawned : gSpawned)
        if (spawned.pid == pid) return spawned.process;
    return nullptr;
}

std::string CommandSpawn(const Fields& f)
{
    std::vector<BYTE> bytes = Unhex(f.at(1));
    std::string command(bytes.begin(), bytes.end());
    const std::string directory = f.size() > 2 ? f[2] : std::string();
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    Json json;
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup, &process)) {
        json.Number("pid", 0);
        json.Number("error", GetLastError());
        return json.Close();
    }
    CloseHandle(process.hThread);
    gSpawned.push_back({process.dwProcessId, process.hProcess});
    json.Number("pid", process.dwProcessId);
    return json.Close();
}

std::string CommandWait(const Fields& f)
{
    const DWORD pid = static_cast<DWORD>(Number(f.at(1)));
    HANDLE process = SpawnedProcess(pid);
    Json json;
    if (!process) {
        json.Text("error", "not spawned here");
        return json.Close();
    }
    if (f.at(0) == "terminate") TerminateProcess(process, 0xDEAD);
    const DWORD waitMs = f.at(0) == "terminate" ? 5000 : static_cast<DWORD>(Number(f.at(2)));
    const bool ended = WaitForSingleObject(process, waitMs) == WAIT_OBJECT_0;
    json.Bool("ended", ended);
    if (ended) {
        DWORD status = 0;
        GetExitCodeProcess(process, &status);
        json.Raw("status", std::to_string(static_cast<long>(status)));
    }
    return json.Close();
}

std::string Run(const Fields& f)
{
    const std::string& verb = f.at(0);
    if (verb == "windows") return CommandWindows(f);
    if (verb == "find") return CommandFind(f);
    if (verb == "info") return CommandInfo(f);
    if (verb == "settext" || verb == "sendtext") return CommandSetText(f);
    if (verb == "send" || verb == "post") return CommandMessage(f);
    if (verb == "dlgitem") return CommandDialogItem(f);
    if (verb == "screen") return CommandScreen(f);
    if (verb == "pixels") return CommandPixels(f);
    if (verb == "regget" || verb == "regset" || verb == "regdel") return CommandRegistry(f);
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
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    char line[4096];
    std::printf("{\"ready\":true}\n");
    std::fflush(stdout);
    while (std::fgets(line, sizeof(line), stdin)) {
        Fields fields = SplitLine(line);
        if (fields.empty() || fields[0] == "quit") break;
        std::string answer;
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
    if (gRefusingHook) UnhookWindowsHookEx(gRefusingHook);
    // Whatever the driver left running ends with the probe.
    for (const Spawned& spawned : gSpawned)
        if (WaitForSingleObject(spawned.process, 0) != WAIT_OBJECT_0) TerminateProcess(spawned.process, 0xDEAD);
    return 0;
}
