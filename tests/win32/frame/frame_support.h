#pragma once
// What the frame tests share beyond tests/win32/support: RunSaver driven from
// inside its own message loop, a test fixture with a fresh frame state, a preview
// parent that records what reaches it, a thread CBT hook that records
// window creations and the system commands DefWindowProc acts on, look-alike
// saver windows, and child runs of this executable.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/win32/support/saver_test_support.h"

constexpr UINT kStepMs = 10;              // timer period while a run is driven
constexpr RECT kParentRect = {60, 50, 460, 350};  // screen pixels of the preview parent

// A fresh frame state (ResetFrame) before and after each test; parent_, when a
// test makes one, is destroyed at the end.
class FrameTest : public testing::Test {
protected:
    void SetUp() override { ResetFrame(); }
    void TearDown() override
    {
        if (parent_ && IsWindow(parent_)) DestroyWindow(parent_);
        ResetFrame();
    }
    HWND parent_ = nullptr;
};

struct DrivenRun {
    int result = 0;
    bool timedOut = false;    // the watchdog had to end it
    bool scenarioRan = false;  // the saver window existed and the scenario was called
};
// Calls RunSaver(parent). Once the saver window exists, scenario(saverWindow) is
// called from a timer inside the loop; the scenario ends the run itself (or the
// watchdog does after kBoundedWaitMs).
DrivenRun RunSaverDriven(HWND parent, const std::function<void(HWND)>& scenario);
// Calls `run` with a timer that calls step() every kStepMs until it returns true.
void WithSteps(const std::function<bool()>& step, const std::function<void()>& run);

// Ends a full-screen run as input would: a close request the frame agrees to.
void CloseFullScreen(HWND saver);

// A visible top-level window with a client area of kParentRect's size that
// records what its procedure receives.
struct ParentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    HELPINFO help;  // copied while a WM_HELP is delivered
};
extern std::vector<ParentMessage> gParentMessages;
// gParentMessages as a sequence to compare (CompareMessages).
std::vector<MessageEntry> ParentSequence();
// Created in front (see BringToFront).
HWND CreatePreviewParent();
// Makes the window the foreground window and waits until the window manager's
// answer has been taken in, so that a late focus event cannot undo it; false
// when it did not stay in front within kBoundedWaitMs.
bool BringToFront(HWND window);

// A thread CBT hook: records the class names of windows created and the
// system commands that reach DefWindowProc (and stops those marked kTestMark,
// so that SC_CLOSE and the like do nothing). refuseClass, when set, makes the
// creation of windows of that class fail.
struct CbtRecord {
    std::vector<std::string> createdClasses;
    std::vector<WPARAM> systemCommands;
    std::string refuseClass;
    std::function<void()> onRefuse;
};
class CbtHook {
public:
    explicit CbtHook(CbtRecord& record);
    ~CbtHook();
    CbtHook(const CbtHook&) = delete;
    CbtHook& operator=(const CbtHook&) = delete;

private:
    HHOOK hook_;
};

// Another window of the saver's class with the given title, registered under a
// module other than ours so that RunSaver can still register its own class.
HWND CreateLookAlike(const char* title);
void DestroyLookAlike(HWND& window);

// Runs a program with `arguments` after its quoted name and returns its exit
// status, or kChildDidNotEnd when it has not ended within kBoundedWaitMs * 2 (it
// is then terminated). What it writes to its standard output goes to *output
// when that is given. RunChild runs this executable again.
constexpr DWORD kChildDidNotStart = 0xDEAD0001u;
constexpr DWORD kChildDidNotEnd = 0xDEAD0002u;
DWORD RunProcess(const std::string& program, const std::string& arguments, std::string* output = nullptr);
DWORD RunChild(const std::string& arguments, std::string* output = nullptr);
// Child runs of this executable: "--frame-child=<scenario> [argument]".
constexpr char kChildSwitch[] = "--frame-child=";
std::string ChildArguments(const std::string& scenario, const std::string& argument = "");
// The scenarios, by the file whose tests use them; each returns the child's
// status, or kNoSuchScenario when the name is not its own.
constexpr int kNoSuchScenario = 99;
int GuardScenario(const std::string& name);
int PasswordChangeScenario(const std::string& name, const char* argument);
