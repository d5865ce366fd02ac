#include "win32_test_support.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/win32/stand-ins/password_standin.h"

namespace {

constexpr char kSettingBackupKey[] = "Software\\Fenwarth Tests\\Password setting backup";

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
