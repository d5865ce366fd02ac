#include "prefix_support.h"

#include "frame/closing.h"
#include "frame_support.h"
#include "tests/win32/stand-ins/password_standin.h"

namespace {

constexpr char kSettingBackupKey[] = "Software\\Fenwarth Tests\\Frame password setting backup";
constexpr char kDesktopKey[] = "Control Panel\\Desktop";
constexpr char kUsePasswordValue[] = "ScreenSaveUsePassword";
constexpr char kAppDefaultsKey[] = "Software\\Wine\\AppDefaults";
constexpr char kSetAsideSuffix[] = ".fenwarth-test-original";
constexpr char kPlantedListValue[] = "Frame planted modules";
constexpr char kTestsKey[] = "Software\\Fenwarth Tests";

bool KeyExists(HKEY root, const char* key)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

// The value as it was (or that there was none) goes into the backup key, once.
void SavePasswordSetting()
{
    if (KeyExists(HKEY_CURRENT_USER, kSettingBackupKey)) return;
    BYTE data[256];
    DWORD size = sizeof(data);
    DWORD type = REG_NONE;
    DWORD present = 0;
    HKEY desktop;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_READ, &desktop) == ERROR_SUCCESS) {
        present = RegQueryValueExA(desktop, kUsePasswordValue, nullptr, &type, data, &size) == ERROR_SUCCESS;
        RegCloseKey(desktop);
    }
    HKEY backup;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingBackupKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &backup,
                        nullptr) != ERROR_SUCCESS)
        return;
    if (present) RegSetValueExA(backup, "Value", 0, type, data, size);
    RegSetValueExA(backup, "Present", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&present), sizeof(present));
    RegCloseKey(backup);
}

void RestorePasswordSetting()
{
    HKEY backup;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingBackupKey, 0, KEY_READ, &backup) != ERROR_SUCCESS) return;
    DWORD present = 0;
    DWORD size = sizeof(present);
    RegQueryValueExA(backup, "Present", nullptr, nullptr, reinterpret_cast<BYTE*>(&present), &size);
    BYTE data[256];
    DWORD type = REG_NONE;
    size = sizeof(data);
    const bool haveValue = RegQueryValueExA(backup, "Value", nullptr, &type, data, &size) == ERROR_SUCCESS;
    RegCloseKey(backup);

    HKEY desktop;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &desktop,
                        nullptr) == ERROR_SUCCESS) {
        if (present && haveValue)
            RegSetValueExA(desktop, kUsePasswordValue, 0, type, data, size);
        else
            RegDeleteValueA(desktop, kUsePasswordValue);
        RegCloseKey(desktop);
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, kSettingBackupKey);
}

bool SetPasswordSettingOn()
{
    HKEY desktop;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &desktop,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD on = 1;
    const bool set = RegSetValueExA(desktop, kUsePasswordValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on),
                                    sizeof(on)) == ERROR_SUCCESS;
    RegCloseKey(desktop);
    return set;
}

}  // namespace

PasswordOn::PasswordOn()
{
    SavePasswordSetting();
    const bool set = SetPasswordSettingOn();
    const bool copied = CopyFileA(DosPath(FENWARTH_STANDIN_PATH).c_str(), SystemVerifierPath().c_str(), FALSE) != 0;
    ready_ = set && copied;
}

PasswordOn::~PasswordOn()
{
    UnloadPasswordCheck();
    DeleteFileA(SystemVerifierPath().c_str());
    RestorePasswordSetting();
}

std::string SystemVerifierPath()
{
    char directory[MAX_PATH];
    const UINT length = GetSystemDirectoryA(directory, sizeof(directory));
    if (length == 0 || length >= sizeof(directory)) return "";
    return std::string(directory) + "\\PASSWORD.CPL";
}

bool VerifierLoaded() { return GetModuleHandleA(SystemVerifierPath().c_str()) != nullptr; }

std::string SystemDirectoryFile(const char* file)
{
    char directory[MAX_PATH];
    const UINT length = GetSystemDirectoryA(directory, sizeof(directory));
    if (length == 0 || length >= sizeof(directory)) return "";
    return std::string(directory) + "\\" + file;
}

std::string ProgramDirectoryFile(const char* file)
{
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof(self));
    if (length == 0 || length >= sizeof(self)) return "";
    std::string path = self;
    return path.substr(0, path.find_last_of('\\') + 1) + file;
}

namespace {

std::string ProgramName()
{
    char self[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, self, sizeof(self));
    const std::string path = self;
    return path.substr(path.find_last_of('\\') + 1);
}

std::string OverrideKey() { return std::string(kAppDefaultsKey) + "\\" + ProgramName(); }

// Where a copy went, so that an interrupted run's copy is found again.
void NotePlanted(const std::string& path)
{
    HKEY tests;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kTestsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &tests, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(tests, kPlantedListValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
    RegCloseKey(tests);
}

}  // namespace

bool PreferNativePasswordChange()
{
    HKEY overrides;
    const std::string key = OverrideKey() + "\\DllOverrides";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &overrides,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const char order[] = "native,builtin";
    const bool set = RegSetValueExA(overrides, "mpr", 0, REG_SZ, reinterpret_cast<const BYTE*>(order),
                                    sizeof(order)) == ERROR_SUCCESS;
    RegCloseKey(overrides);
    return set;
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
    NotePlanted(destination);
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
        if (RegQueryValueExA(tests, kPlantedListValue, nullptr, nullptr, reinterpret_cast<BYTE*>(planted), &size) ==
            ERROR_SUCCESS) {
            DeleteFileA(planted);
            RegDeleteValueA(tests, kPlantedListValue);
        }
        RegCloseKey(tests);
    }

    const std::string key = OverrideKey();
    RegDeleteKeyA(HKEY_CURRENT_USER, (key + "\\DllOverrides").c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
}

void CleanUpAfterEarlierRuns()
{
    RestorePasswordSetting();
    DeleteFileA(SystemVerifierPath().c_str());
    CleanUpPasswordChange();
    // What the stand-in verifier wrote, had a run got as far as calling it.
    RegDeleteKeyA(HKEY_CURRENT_USER, kVerifierTestKey);
    // The tests' own key goes once nobody's values are left in it.
    HKEY tests;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kTestsKey, 0, KEY_READ, &tests) == ERROR_SUCCESS) {
        DWORD subkeys = 1;
        DWORD values = 1;
        RegQueryInfoKeyA(tests, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr);
        RegCloseKey(tests);
        if (subkeys == 0 && values == 0) RegDeleteKeyA(HKEY_CURRENT_USER, kTestsKey);
    }
}

std::string DosPath(const char* unixPath)
{
    // The build tree's Unix path, seen through the prefix's Z: drive.
    std::string path = "Z:";
    for (const char* c = unixPath; *c; ++c) path += *c == '/' ? '\\' : *c;
    return path;
}
