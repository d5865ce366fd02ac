#pragma once
// What the frame tests change in the private prefix, each put back afterwards
// and again at the start of the next run in case a run was interrupted: the
// password setting, the stand-in verifier as the system's PASSWORD.CPL, the
// stand-in MPR.DLL and the module override that lets it be loaded.
#include <windows.h>

#include <string>

#include "tests/win32/support/win32_test_support.h"

// The password setting on, and the stand-in verifier as the system's
// PASSWORD.CPL, for one test; both put back by the destructor. The setting as
// it was is kept in the registry until put back, so an interrupted run is
// repaired by the next one (CleanUpAfterEarlierRuns).
class PasswordOn {
public:
    PasswordOn();
    ~PasswordOn();
    PasswordOn(const PasswordOn&) = delete;
    PasswordOn& operator=(const PasswordOn&) = delete;
    bool ready() const { return ready_; }

private:
    bool ready_ = false;
};
// <this program's directory>\file
std::string ProgramDirectoryFile(const char* file);
bool VerifierLoaded();

// The stand-in MPR.DLL (mpr_standin.h). Wine takes its own mpr.dll whatever
// path is asked for, unless told otherwise for this program;
// PreferNativePasswordChange does that. InstallSystemPasswordChange puts the
// stand-in in place of the system directory's MPR.DLL (kept aside until put
// back); PlantPasswordChange copies it anywhere else. CleanUpPasswordChange
// undoes all three.
bool PreferNativePasswordChange();
bool InstallSystemPasswordChange();
bool PlantPasswordChange(const std::string& destination);
void CleanUpPasswordChange();

void CleanUpAfterEarlierRuns();
