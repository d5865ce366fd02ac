#pragma once
// A stand-in for the platform's MPR.DLL with the one routine the password-change
// mode calls, DWORD WINAPI PwdChangePasswordA(LPCSTR provider, HWND parent,
// DWORD, DWORD). Wine's own is a silent stub, so the tests put this one where
// the saver looks and read what it was given from the calling process's
// environment variable kPasswordChangeRecord, one line per call:
//   "<provider>|<parent as decimal>|<third>|<fourth>|<full path of the copy called>\n"
// Nothing outlives the process. The build target is mpr_standin.

constexpr char kPasswordChangeRecord[] = "FENWARTH_TEST_PASSWORD_CHANGES";
