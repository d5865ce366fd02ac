#pragma once
// The command modes WinMain dispatches to.
#include <windows.h>

HWND ParseWindowHandle(const char* text);
int RunPreview(const char* text);
int RunPasswordChange(const char* text);
void ChangePassword(HWND parent);
int ShowConfigureBox(HWND parent);
// The whole dispatch under the exception guard; WinMain's result.
int RunCommandLine(HINSTANCE instance, const char* commandLine);
