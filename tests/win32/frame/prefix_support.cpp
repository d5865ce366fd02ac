#include "prefix_support.h"

#include "frame/win32/closing.h"
#include "frame_support.h"

namespace {

constexpr char kAppDefaultsKey[] = "Software\\Wine\\AppDefaults";
constexpr char kSetAsideSuffix[] = ".fenwarth-test-original";
constexpr char kPlantedListValue[] = "Frame planted modules";

}  // namespace

PasswordOn::PasswordOn()
{
    SavePasswordSetting();
    const bool set = SetDword(HKEY_CURRENT_USER, kDesktopKey, kUsePasswordValue, 1);
    const bool copied = InstallStandIn(SystemVerifierPath());
    ready_ = set && copied;
}

PasswordOn::~PasswordOn()
{
    UnloadPasswordCheck();
    DeleteFileA(SystemVerifierPath().c_str());
    RestorePasswordSetting();
}

bool VerifierLoaded() { return GetModuleHandleA(SystemVerifierPath().c_str()) != nullptr; }

std::string ProgramDirectoryFile(const char* file)
{
    const std::string self = ProgramPath();
    if (self.empty()) return "";
    return DirectoryOf(self) + "\\" + file;
}

namespace {

std::string ProgramName()
{
    const std::string path = ProgramPath();
    return path.substr(path.find_last_of('\\') + 1);
}

std::string OverrideKey() { return std::string(kAppDefaultsKey) + "\\" + ProgramName(); }

// Where a copy went, so that an interrupted run's copy is found again.
void NotePlanted(const std::string& path) { SetString(HKEY_CURRENT_USER, kTestsKey, kPlantedListValue, path); }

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
    ClearVerifierValues();
}
