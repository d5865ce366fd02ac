#pragma once
// A stand-in for the platform's password verifier: PASSWORD.CPL exporting
// BOOL WINAPI VerifyScreenSavePwd(HWND). No such module exists under Wine, so the
// tests copy this one into the prefix's system directory and steer it through
// values under HKCU\Software\Fenwarth Tests\Verifier, read at every call:
//
//   Answer      DWORD  non-zero: the password is right (TRUE); 0 or missing: wrong.
//   HoldMs      DWORD  how long at most its "dialog" stays up, pumping the
//                      thread's messages, before it answers; 0 or missing:
//                      answers at once, with no dialog.
//   Crash       DWORD  1: raises an access violation instead of answering.
//   Calls       DWORD  written by the stand-in: incremented on entry to each call.
//   Window      DWORD  written by the stand-in: the window handle it was given.
//   LoadedFrom  REG_SZ written by the stand-in: the full path of the copy called.
//
// While it holds, a visible top-level window of class kVerifierDialogClass titled
// kVerifierDialogTitle, owned by the given window, stands for the dialog; closing
// that window (WM_CLOSE, from the test or through X) ends the hold at once, as a
// user dismissing the dialog would, and the answer is still Answer's.
// The build target is password_standin; its file is $<TARGET_FILE:password_standin>.

constexpr char kVerifierTestKey[] = "Software\\Fenwarth Tests\\Verifier";
constexpr char kVerifierAnswerValue[] = "Answer";
constexpr char kVerifierHoldValue[] = "HoldMs";
constexpr char kVerifierCrashValue[] = "Crash";
constexpr char kVerifierCallsValue[] = "Calls";
constexpr char kVerifierWindowValue[] = "Window";
constexpr char kVerifierLoadedFromValue[] = "LoadedFrom";
constexpr char kVerifierDialogClass[] = "FenwarthTestVerifier";
constexpr char kVerifierDialogTitle[] = "Fenwarth Test Verifier";
