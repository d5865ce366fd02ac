// RunCommandLine: which mode each command line starts, with real windows, and
// the exit statuses; the configure box run as the real dialog; the program's
// entry deciding on the raw command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/win32/frame_state.h"
#include "frame/win32/modes.h"
#include "frame_support.h"
#include "prefix_support.h"

namespace {

// Shows a command line in failure messages with its unprintable bytes visible: a tab becomes \x09.
// The bytes are read as unsigned char, since a negative char would be widened and 0xE9 would print
// as FFFFFFE9.
std::string Printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char code[8];
            std::snprintf(code, sizeof(code), "\\x%02X", c);
            out += code;
        }
    }
    return "\"" + out + "\"";
}

// The handle in decimal, as the preview command lines carry it.
std::string Number(HWND window) { return std::to_string(reinterpret_cast<UINT_PTR>(window)); }

// Gives each test a fresh frame state, a preview parent and, in dead_, the number of a window
// already destroyed.
class ModesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFrame();
        parent_ = CreatePreviewParent();
        ASSERT_NE(parent_, nullptr);
        // A handle that names nothing any more.
        HWND gone = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        DestroyWindow(gone);
        dead_ = Number(gone);
    }
    void TearDown() override
    {
        // A test may have lost its parent window along the way, so it is checked first.
        if (IsWindow(parent_)) DestroyWindow(parent_);
        ResetFrame();
    }
    struct LineRun {
        int status = 0;
        bool sawSaver = false;
        // Null also when no saver window was seen, so it means something only together with
        // sawSaver.
        HWND saverParent = nullptr;
    };
    // Runs the line in RunCommandLine; a step ends whatever saver window it
    // makes as soon as it is there, noting its parent.
    LineRun Run(const std::string& line, CbtRecord& record)
    {
        LineRun run;
        // Set before the run and removed on return, so the record covers the windows this thread
        // creates during the whole run.
        CbtHook hook(record);
        WithSteps(
            [&] {
                HWND saver = gFrame.saverWindow;
                if (!saver || !IsWindow(saver)) return false;
                run.sawSaver = true;
                // Read before DestroyWindow, after which the handle has no parent to give.
                run.saverParent = GetParent(saver);
                DestroyWindow(saver);
                // Never reports itself done, so a second saver window would be ended too.
                return false;
            },
            [&] { run.status = RunCommandLine(GetModuleHandleA(nullptr), line.c_str()); });
        return run;
    }
    HWND parent_ = nullptr;
    std::string dead_;
};

TEST_F(ModesTest, LinesThatStartNoWindowEndWithTheirStatus)
{
    struct Case {
        std::string line;
        int status;
    };
    const std::string parent = Number(parent_);
    // Lines that are refused give -1, and the /a lines give 0 whatever follows the letter. In the
    // line with \x80 the escape stops at the s, which is no hex digit, so the line is three bytes
    // long.
    const Case cases[] = {
        {"/p", -1},
        {"/p 0", -1},
        {"/p " + dead_, -1},
        {"/p:" + parent, -1},  // only spaces may come between the letter and the number
        {"/p -" + parent, -1},
        {"/x", -1},
        {"/?", -1},
        {"/\t/s", -1},
        {"\t/s", -1},
        {"\xE9", -1},
        {"-\x80s", -1},
        {"/a bad", 0},
        {"/a:" + parent, 0},
        {"/a " + dead_, 0},
        {"/a", 0},
    };
    for (const Case& c : cases) {
        ResetFrame();
        // Cleared so that the last check proves this very run stored the instance, even for a line
        // it refuses.
        gFrame.instance = nullptr;
        CbtRecord record;
        const LineRun run = Run(c.line, record);
        EXPECT_EQ(run.status, c.status) << "command line " << Printable(c.line);
        // The text after the check is evaluated only on failure, so front() is never called on an
        // empty list.
        EXPECT_TRUE(record.createdClasses.empty())
            << "command line " << Printable(c.line) << " made a window of class " << record.createdClasses.front();
        EXPECT_EQ(gFrame.instance, GetModuleHandleA(nullptr)) << "the instance is kept for every mode";
    }
}

TEST_F(ModesTest, SaverSwitchesRunTheirModeToItsEnd)
{
    struct Case {
        std::string line;
        bool preview;
    };
    // For previews the parent's number is appended as it stands. With a handle of 1234, the entry
    // ending in a space gives "/p 1234" and the one without gives "/p1234"; both must work.
    const Case cases[] = {
        {"/s", false}, {"-S", false}, {"s", false}, {"  /s extra", false},
        {"/p ", true}, {"/l ", true},  {"/p", true}, {"-P   ", true}, {"L", true},
    };
    for (const Case& c : cases) {
        ResetFrame();
        // Made again when an earlier case left no parent window.
        if (!IsWindow(parent_)) parent_ = CreatePreviewParent();
        const std::string line = c.preview ? c.line + Number(parent_) : c.line;
        SCOPED_TRACE("command line " + Printable(line));
        CbtRecord record;
        const LineRun run = Run(line, record);
        // Stops here because the checks below would otherwise read values no window had set.
        ASSERT_TRUE(run.sawSaver) << "no saver window was made";
        EXPECT_EQ(run.saverParent, c.preview ? parent_ : nullptr);
        EXPECT_EQ(gFrame.isPreview, c.preview);
        EXPECT_EQ(run.status, 0);
    }
}

enum class Dismiss { OkButton, EscapeKey, CloseBox };

TEST_F(ModesTest, ConfigureBoxEndsWithItsButtonsResult)
{
    struct Case {
        const char* line;
        bool owned;
        Dismiss dismiss;
        int status;
    };
    // Owned cases expect the foreground window as the box's owner. A line without a switch expects
    // none, and the number in /c:904 must not be taken for the owner.
    const Case cases[] = {
        {"", false, Dismiss::OkButton, 1},
        {"/c", true, Dismiss::OkButton, 1},
        {"/c:904", true, Dismiss::EscapeKey, 0},
        {"-C", true, Dismiss::CloseBox, 0},
        {"  ", false, Dismiss::EscapeKey, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("command line ") + Printable(c.line));
        ResetFrame();
        // The owner check compares with parent_, so it must really be in front before the box
        // opens.
        ASSERT_TRUE(BringToFront(parent_));
        HWND dialog = nullptr;
        // Matches neither null nor a real parent, so an owner that was never read cannot pass.
        HWND owner = reinterpret_cast<HWND>(1);
        const DWORD start = GetTickCount();
        int status = 0;
        WithSteps(
            [&] {
                if (!dialog) {
                    dialog = FindThreadDialog();
                    // Keeps looking until the time limit; dialog then stays null and the assertion
                    // after the run reports it.
                    if (!dialog) return GetTickCount() - start >= kBoundedWaitMs;
                    owner = GetWindow(dialog, GW_OWNER);
                    switch (c.dismiss) {
                    case Dismiss::OkButton:
                        // A real click's message from the button itself.
                        SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
                        break;
                    case Dismiss::EscapeKey:
                        // Posted to the focused control so that the key passes through the
                        // dialog's own loop, which turns Escape into Cancel. A sent message would
                        // skip that loop.
                        PostMessageA(GetFocus() ? GetFocus() : dialog, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
                        break;
                    case Dismiss::CloseBox:
                        // Default handling turns SC_CLOSE into WM_CLOSE, which a dialog treats as
                        // Cancel, hence the expected 0.
                        PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                        break;
                    }
                    return false;
                }
                if (IsWindow(dialog) && GetTickCount() - start >= kBoundedWaitMs) {
                    // No case expects 77, so a box that had to be forced shut fails the status
                    // check.
                    EndDialog(dialog, 77);  // did not end by itself
                    return true;
                }
                return !IsWindow(dialog);
            },
            [&] { status = RunCommandLine(GetModuleHandleA(nullptr), c.line); });
        ASSERT_NE(dialog, nullptr) << "no configure box appeared";
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(owner, c.owned ? parent_ : nullptr) << "owner " << owner << ", foreground window " << parent_;
    }
}

TEST_F(ModesTest, ConfigureBoxWithoutItsTemplateCannotBeCreated)
{
    // A module that has no configure dialog.
    gFrame.instance = GetModuleHandleA("kernel32.dll");
    // Differs from the 0 and 1 of a box that was shown and dismissed.
    EXPECT_EQ(ShowConfigureBox(nullptr), -1);
}

TEST_F(ModesTest, GuardIsOffTheHandlerChainOnceTheModeReturns)
{
    // On 32-bit x86, fs:0 holds the head of the thread's exception handler chain. A record left
    // there after the return would point into a dead stack frame. The line /x starts no window, so
    // the call ends at once.
    EXCEPTION_REGISTRATION_RECORD* before;
    asm volatile("movl %%fs:0, %0" : "=r"(before));
    EXPECT_EQ(RunCommandLine(GetModuleHandleA(nullptr), "/x"), -1);
    EXCEPTION_REGISTRATION_RECORD* after;
    asm volatile("movl %%fs:0, %0" : "=r"(after));
    EXPECT_EQ(after, before);
}

TEST(ProgramEntry, DecidesOnTheRawCommandLine)
{
    // The runtime's own tail would lose the leading 0xE9 and show the
    // configure box; the switch table says such a line is unrecognised.
    const std::string program = DosPath(FENWARTH_SCR_PATH);
    // Exit statuses are unsigned, so -1 arrives as 0xFFFFFFFF. That differs from kChildDidNotStart
    // and kChildDidNotEnd, so a program that fails to start or hangs cannot pass.
    EXPECT_EQ(RunProcess(program, "\xE9"), static_cast<DWORD>(-1));
    EXPECT_EQ(RunProcess(program, "/p 0"), static_cast<DWORD>(-1));
}

}  // namespace
