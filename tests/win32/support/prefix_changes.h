#pragma once
// What the Win32 tests change in the prefix, each change journaled before it is
// made: registry values, the password setting, the stand-ins' files and values,
// and the one repair of what an interrupted run left there.
#include <windows.h>

#include <cstddef>
#include <string>

#include "tests/win32/support/win32_test_support.h"

// ---- the registry -----------------------------------------------------------

constexpr char kTestsKey[] = "Software\\Fenwarth Tests";  // under HKCU: what the tests keep in the registry
constexpr char kDesktopKey[] = "Control Panel\\Desktop";
constexpr char kUsePasswordValue[] = "ScreenSaveUsePassword";

bool KeyExists(HKEY root, const char* key);
// Changes of the prefix, each journaled first (below). The setters create the
// key when it is missing.
bool SetValue(HKEY root, const char* key, const char* name, DWORD type, const void* data, DWORD size);
bool SetDword(HKEY root, const char* key, const char* name, DWORD value);
bool SetString(HKEY root, const char* key, const char* name, const std::string& value);
void DeleteValue(HKEY root, const char* key, const char* name);

// ---- what the tests change in the prefix -------------------------------------
// Every change is written to the prefix's journal, C:\fenwarth-test-journal.txt,
// with what it replaced, before it is made; UndoPrefixChanges replays the
// journal, latest first. The end-to-end harness (tests/win32/e2e/harness.py)
// writes and replays the same journal, so whichever test program comes next
// on the prefix puts back what an interrupted one left (tests/win32/e2e/
// test_journal.py holds the two to one format). One line a change,
// fields split by tabs:
//   value    ROOT  KEY  NAME  -          the value was not there
//   value    ROOT  KEY  NAME  TYPE  HEX  it was, with these bytes
//   key      ROOT  KEY                   the key was not there (undone with
//                                        all that came to be under it)
//   file     PATH  -                     the file was not there
//   file     PATH  BACKUP                it was, and is kept as BACKUP (until
//                                        then, the file was not replaced)
//   process  PID                         a Wine process the harness started,
//                                        which only the harness can end
// ROOT is HKCU or HKLM, paths are DOS paths, PID a Linux process id. A line cut
// short by a kill is left out.

// Before a file is made or replaced: a file already there is copied aside;
// false when it could not be.
bool JournalFile(const std::string& path);
// The number of changes journaled so far, for UndoPrefixChanges.
size_t PrefixChangeCount();
// Puts back the changes journaled after the first `keep`, latest first.
void UndoPrefixChanges(size_t keep = 0);

// The password setting's whole key taken away (each of its values journaled).
bool RemoveDesktopKey();

// The stand-in verifier (tests/win32/stand-ins/password_standin.h).
std::string StandInBuildPath();    // the built module, as a DOS path
std::string SystemVerifierPath();  // <system directory>\PASSWORD.CPL
bool InstallStandIn(const std::string& destination);
// Removes the values the stand-in and the tests left for it, and kTestsKey once
// nothing else of the tests is kept there.
void ClearVerifierValues();

// The stand-in MPR.DLL (tests/win32/stand-ins/mpr_standin.h). Wine takes its
// own mpr.dll whatever path is asked for, unless told otherwise for this
// program; PreferNativePasswordChange does that. InstallSystemPasswordChange
// puts the stand-in in place of the system directory's MPR.DLL;
// PlantPasswordChange copies it anywhere else.
bool PreferNativePasswordChange();
bool InstallSystemPasswordChange();
bool PlantPasswordChange(const std::string& destination);

// Every journaled change undone, and the stand-in verifier's values cleared
// (the stand-in writes them itself); run first and last by each test program
// that changes the prefix (PrefixRepair).
void RepairPrefix();
