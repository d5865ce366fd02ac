#include "win32_test_support.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/win32/stand-ins/password_standin.h"

namespace {

constexpr char kSettingBackupKey[] = "Software\\Fenwarth Tests\\Password setting backup";
constexpr char kDesktopBackupKey[] = "Software\\Fenwarth Tests\\Closing desktop backup";
constexpr char kAppDefaultsKey[] = "Software\\Wine\\AppDefaults";
constexpr char kSetAsideSuffix[] = ".fenwarth-test-original";
constexpr char kPlantedValue[] = "Frame planted modules";

BOOL CALLBACK NoteDialog(HWND window, LPARAM found)
{
    if (ClassNameOf(window) != "#32770" || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// One value's type and bytes; false when it is not there.
bool ReadValue(HKEY key, const char* name, DWORD& type, std::vector<BYTE>& data)
{
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    data.resize(size);
    if (RegQueryValueExA(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return false;
    data.resize(size);
    return true;
}

}  // namespace

// ---- message pumps ----------------------------------------------------------

void PumpFor(DWORD ms)
{
    PumpUntil([] { return false; }, ms);
}

// ---- the import table -------------------------------------------------------

void* ReplaceImport(const char* module, const char* function, void* replacement)
{
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0; ++d) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), module) != 0) continue;
        const DWORD namesAt = d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            DWORD protection = 0;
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
    char text[16];
    snprintf(text, sizeof(text), "0x%04X", message);
    return text;
}

std::string Describe(const MessageEntry& entry, unsigned shown)
{
    char text[48];
    std::string line = MessageName(entry.message);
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
    const auto same = [](const MessageEntry& g, const MessageEntry& w) {
        return g.message == w.message && (g.flags & kNested) == (w.flags & kNested) &&
               (!(w.flags & kWParam) || g.wParam == w.wParam) && (!(w.flags & kLParam) || g.lParam == w.lParam);
    };
    const auto text = [](const MessageEntry& entry, const MessageEntry* as) {
        return Describe(entry, as != nullptr ? as->flags : kParameters);
    };
    return CompareSequences("message", got, wanted, same, text);
}

std::vector<MessageEntry> MessagesOf(std::span<const MessageEntry> sequence, std::initializer_list<UINT> messages)
{
    std::vector<MessageEntry> picked;
    for (const MessageEntry& entry : sequence)
        for (UINT message : messages)
            if (entry.message == message) picked.push_back(entry);
    return picked;
}

// ---- windows, threads and GDI objects ---------------------------------------

std::string ClassNameOf(HWND window)
{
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
    EnumThreadWindows(GetCurrentThreadId(), NoteDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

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
    return object != nullptr && GetObjectType(object) != 0;
}

// ---- system state -----------------------------------------------------------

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
    INT elements[kSystemColourCount];
    for (int i = 0; i < kSystemColourCount; ++i) elements[i] = i;
    SetSysColors(kSystemColourCount, elements, colours.data());
}

std::string DescribeColourDifference(const SystemColours& got, const SystemColours& wanted)
{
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

// ---- the registry -----------------------------------------------------------

bool KeyExists(HKEY root, const char* key)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

bool SetValue(HKEY root, const char* key, const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY opened;
    if (RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr) != ERROR_SUCCESS)
        return false;
    const bool done =
        RegSetValueExA(opened, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    RegCloseKey(opened);
    return done;
}

bool SetDword(HKEY root, const char* key, const char* name, DWORD value)
{
    return SetValue(root, key, name, REG_DWORD, &value, sizeof(value));
}

bool SetString(HKEY root, const char* key, const char* name, const std::string& value)
{
    return SetValue(root, key, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

void DeleteValue(HKEY root, const char* key, const char* name)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) return;
    RegDeleteValueA(opened, name);
    RegCloseKey(opened);
}

void SavePasswordSetting()
{
    if (KeyExists(HKEY_CURRENT_USER, kSettingBackupKey)) return;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool present = false;
    HKEY desktop;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_READ, &desktop) == ERROR_SUCCESS) {
        present = ReadValue(desktop, kUsePasswordValue, type, data);
        RegCloseKey(desktop);
    }
    if (present) SetValue(HKEY_CURRENT_USER, kSettingBackupKey, "Value", type, data.data(), static_cast<DWORD>(data.size()));
    SetDword(HKEY_CURRENT_USER, kSettingBackupKey, "Present", present ? 1 : 0);
}

void RestorePasswordSetting()
{
    HKEY backup;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingBackupKey, 0, KEY_READ, &backup) != ERROR_SUCCESS) return;
    DWORD present = 0, size = sizeof(present);
    if (RegQueryValueExA(backup, "Present", nullptr, nullptr, reinterpret_cast<BYTE*>(&present), &size) != ERROR_SUCCESS)
        present = 0;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (present && !ReadValue(backup, "Value", type, data)) present = 0;
    RegCloseKey(backup);
    if (present)
        SetValue(HKEY_CURRENT_USER, kDesktopKey, kUsePasswordValue, type, data.data(), static_cast<DWORD>(data.size()));
    else
        DeleteValue(HKEY_CURRENT_USER, kDesktopKey, kUsePasswordValue);
    RegDeleteTreeA(HKEY_CURRENT_USER, kSettingBackupKey);
}

bool RemoveDesktopKey()
{
    RestoreDesktopKey();
    HKEY backup;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopBackupKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &backup,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const bool copied = RegCopyTreeA(HKEY_CURRENT_USER, kDesktopKey, backup) == ERROR_SUCCESS;
    RegCloseKey(backup);
    if (!copied) {
        RegDeleteTreeA(HKEY_CURRENT_USER, kDesktopBackupKey);
        return false;
    }
    return RegDeleteTreeA(HKEY_CURRENT_USER, kDesktopKey) == ERROR_SUCCESS && !KeyExists(HKEY_CURRENT_USER, kDesktopKey);
}

void RestoreDesktopKey()
{
    if (!KeyExists(HKEY_CURRENT_USER, kDesktopBackupKey)) return;
    HKEY desktop;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &desktop, nullptr) !=
        ERROR_SUCCESS)
        return;
    const bool copied = RegCopyTreeA(HKEY_CURRENT_USER, kDesktopBackupKey, desktop) == ERROR_SUCCESS;
    RegCloseKey(desktop);
    if (copied) RegDeleteTreeA(HKEY_CURRENT_USER, kDesktopBackupKey);
}

// ---- paths ------------------------------------------------------------------

std::string DosPath(const char* unixPath)
{
    std::string path = "Z:";
    for (const char* c = unixPath; *c; ++c) path += *c == '/' ? '\\' : *c;
    return path;
}

std::string ProgramPath()
{
    char path[MAX_PATH] = "";
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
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
    if (length == 0 || length >= sizeof(directory)) return "";
    return std::string(directory) + "\\" + file;
}

bool SamePath(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// ---- the stand-in verifier --------------------------------------------------

std::string StandInBuildPath() { return DosPath(FENWARTH_STANDIN_PATH); }

std::string SystemVerifierPath() { return SystemDirectoryFile("PASSWORD.CPL"); }

bool InstallStandIn(const std::string& destination)
{
    return CopyFileA(StandInBuildPath().c_str(), destination.c_str(), FALSE) != 0;
}

void ClearVerifierValues()
{
    RegDeleteTreeA(HKEY_CURRENT_USER, kVerifierTestKey);
    HKEY tests;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kTestsKey, 0, KEY_READ, &tests) == ERROR_SUCCESS) {
        DWORD subkeys = 0, values = 0;
        const bool empty = RegQueryInfoKeyA(tests, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                            nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                           subkeys == 0 && values == 0;
        RegCloseKey(tests);
        if (empty) RegDeleteKeyA(HKEY_CURRENT_USER, kTestsKey);
    }
}

// ---- the stand-in MPR.DLL ----------------------------------------------------

namespace {

std::string ProgramName()
{
    const std::string path = ProgramPath();
    return path.substr(path.find_last_of('\\') + 1);
}

std::string OverrideKey() { return std::string(kAppDefaultsKey) + "\\" + ProgramName(); }

}  // namespace

bool PreferNativePasswordChange()
{
    return SetString(HKEY_CURRENT_USER, (OverrideKey() + "\\DllOverrides").c_str(), "mpr", "native,builtin");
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
    // Where the copy went, so that an interrupted run's copy is found again.
    SetString(HKEY_CURRENT_USER, kTestsKey, kPlantedValue, destination);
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
        if (RegQueryValueExA(tests, kPlantedValue, nullptr, nullptr, reinterpret_cast<BYTE*>(planted), &size) ==
            ERROR_SUCCESS) {
            DeleteFileA(planted);
            RegDeleteValueA(tests, kPlantedValue);
        }
        RegCloseKey(tests);
    }

    const std::string key = OverrideKey();
    RegDeleteKeyA(HKEY_CURRENT_USER, (key + "\\DllOverrides").c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
}

// ---- the repair --------------------------------------------------------------

void RepairPrefix()
{
    RestoreDesktopKey();
    RestorePasswordSetting();
    DeleteFileA(SystemVerifierPath().c_str());
    CleanUpPasswordChange();
    // What the stand-in verifier wrote, had a run got as far as calling it; last,
    // as it removes kTestsKey once nothing else is kept there.
    ClearVerifierValues();
}
