#pragma once
// The frame's process-wide state; touched only by the user-interface thread.
#include <windows.h>
#include <imm.h>

using ImmAssociateContextProc = HIMC(WINAPI*)(HWND window, HIMC context);
using VerifyScreenSavePwdProc = BOOL(WINAPI*)(HWND window);

constexpr DWORD kNeverChecked = 0xFFFFFFFF;
constexpr int kMouseThreshold = 4;             // pixels, |dx| + |dy|
constexpr DWORD kPasswordRecheckDelayMs = 200;  // closes this soon after a check are dropped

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
    DWORD lastPasswordCheck = kNeverChecked;
    int mouseThreshold = kMouseThreshold;
    POINT lastCursorPos = {0, 0};
};

extern FrameState gFrame;
