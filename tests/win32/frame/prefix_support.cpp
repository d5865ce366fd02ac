#include "prefix_support.h"

#include "frame/win32/closing.h"
#include "frame_support.h"

PasswordOn::PasswordOn() : changes_(PrefixChangeCount())
{
    const bool set = SetDword(HKEY_CURRENT_USER, kDesktopKey, kUsePasswordValue, 1);
    const bool copied = InstallStandIn(SystemVerifierPath());
    ready_ = set && copied;
}

PasswordOn::~PasswordOn()
{
    // Unloaded first, because Windows won't replace or delete the file of a loaded module.
    UnloadPasswordCheck();
    UndoPrefixChanges(changes_);
}

bool VerifierLoaded() { return GetModuleHandleA(SystemVerifierPath().c_str()) != nullptr; }

std::string ProgramDirectoryFile(const char* file)
{
    const std::string self = ProgramPath();
    if (self.empty()) return "";
    return DirectoryOf(self) + "\\" + file;
}
