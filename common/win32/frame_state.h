#pragma once
// The frame's process-wide state; touched only by the user-interface thread.
#include <windows.h>
#include <imm.h>

// The frame's tunables.
constexpr DWORD kPasswordRecheckDelayMs = 200;  // ms after a check in which closes are dropped
constexpr UINT kHelpForwardTimeoutMs = 2000;    // ms a preview waits for its parent to take a help request

constexpr DWORD kNeverChecked = 0xFFFFFFFF;  // lastPasswordCheck before the first check

using ImmAssociateContextProc = HIMC(WINAPI*)(HWND window, HIMC context);
using VerifyScreenSavePwdProc = BOOL(WINAPI*)(HWND window);

// All zero until StartFrame, so that the file carries no initial data for it.
struct FrameState {
    HINSTANCE instance = nullptr;

    HWND saverWindow = nullptr;
    bool isPreview = false;
    HMODULE immModule = nullptr;
    ImmAssociateContextProc immAssociateContext = nullptr;
    HIMC savedImmContext = nullptr;

    bool closeConfirmed = false;
    bool checkingPassword = false;
    HMODULE passwordModule = nullptr;
    VerifyScreenSavePwdProc verifyPassword = nullptr;
    DWORD lastPasswordCheck = 0;  // kNeverChecked from StartFrame on
    POINT lastCursorPos = {0, 0};
};

extern FrameState gFrame;

// A fresh frame for a run of the module's modes, every field at its starting value.
void StartFrame(HINSTANCE instance);
