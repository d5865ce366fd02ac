// RunSaver and FrameWindowProc with real windows: the preview child and the
// full-screen popup, help forwarding, the system commands, the title, the cursor
// and the input context.
#include <gtest/gtest.h>
#include <imm.h>

#include <cstdio>
#include <string>

#include "common/win32/frame_state.h"
#include "frame/win32/saver_window.h"
#include "frame_support.h"
#include "resources/win32/resource_ids.h"

namespace {

// Four longs of at most 11 characters, three separators of 2 and the brackets make 52, or 53 with
// the terminator, so 64 is enough.
std::string RectText(const RECT& r)
{
    char text[64];
    std::snprintf(text, sizeof(text), "(%ld, %ld, %ld, %ld)", r.left, r.top, r.right, r.bottom);
    return text;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class SaverWindowTest : public FrameTest {};

// What the class and window tables ask of both kinds of saver window.
struct WindowCase {
    const char* name;
    bool preview;
    DWORD style;
    bool topmost;
    const char* title;
};

const WindowCase kWindowCases[] = {
    {"preview", true, 0x52000000u, false, "Preview"},
    {"full screen", false, 0x96000000u, true, "Screen Saver"},
};

TEST_F(SaverWindowTest, WindowsHaveTheClassStyleTitleAndPlaceOfTheirMode)
{
    for (const WindowCase& c : kWindowCases) {
        SCOPED_TRACE(c.name);
        // Both cases share gFrame, so what the preview run left there must not reach the
        // full-screen run.
        ResetFrame();
        // A null parent makes RunSaver take the full-screen path.
        parent_ = c.preview ? CreatePreviewParent() : nullptr;
        if (c.preview) {
            ASSERT_NE(parent_, nullptr) << "no preview parent";
        }

        const DrivenRun run = RunSaverDriven(parent_, [&](HWND saver) {
            EXPECT_EQ(ClassNameOf(saver), "WindowsScreenSaverClass");
            EXPECT_EQ(TitleOf(saver), c.title);
            EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(saver, GWL_STYLE)), c.style);
            EXPECT_EQ((GetWindowLongA(saver, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, c.topmost)
                << "extended style 0x" << std::hex << GetWindowLongA(saver, GWL_EXSTYLE);
            // For a child this is the parent and for a popup the owner, so in the full-screen case
            // it checks that the window has no owner.
            EXPECT_EQ(GetParent(saver), parent_);
            EXPECT_EQ(gFrame.isPreview, c.preview);
            EXPECT_EQ(gFrame.saverWindow, saver);

            EXPECT_EQ(GetClassLongA(saver, GCL_STYLE), 0x2Bu);
            EXPECT_EQ(reinterpret_cast<HBRUSH>(GetClassLongPtrA(saver, GCLP_HBRBACKGROUND)),
                      static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            // With a class cursor, the system would put that cursor back at mouse moves and undo
            // the hiding done at creation.
            EXPECT_EQ(GetClassLongPtrA(saver, GCLP_HCURSOR), 0) << "the class has no cursor";
            // LoadIconA gives the same shared handle each time for one resource, so the handles
            // can be compared directly.
            HICON icon = LoadIconA(gFrame.instance, MAKEINTRESOURCEA(IDI_FENWARTH));
            EXPECT_NE(icon, nullptr) << "the program's icon";
            EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrA(saver, GCLP_HICON)), icon);
            EXPECT_EQ(GetClassLongPtrA(saver, GCLP_HMODULE), reinterpret_cast<LONG_PTR>(gFrame.instance));

            // Where the window is, in the coordinates of what it covers.
            RECT placed;
            GetWindowRect(saver, &placed);
            RECT wanted;
            if (c.preview) {
                // The RECT is passed as two points, taking both corners from screen to the
                // parent's client coordinates, where GetClientRect starts at (0, 0).
                MapWindowPoints(HWND_DESKTOP, parent_, reinterpret_cast<POINT*>(&placed), 2);
                GetClientRect(parent_, &wanted);
            } else {
                // The virtual screen starts at negative coordinates when a monitor lies left of or
                // above the primary one: with left -1280 and width 3200 the right edge is 1920,
                // not 3200.
                const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
                const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
                wanted = {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                          top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
                EXPECT_EQ(GetForegroundWindow(), saver) << "the full-screen saver is brought to the front";
            }
            EXPECT_TRUE(SameRect(placed, wanted)) << "placed at " << RectText(placed) << ", wanted "
                                                  << RectText(wanted);

            // The title does not change from outside.
            EXPECT_EQ(SendMessageA(saver, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Changed")), 0);
            SetWindowTextA(saver, "Changed too");
            EXPECT_EQ(TitleOf(saver), c.title) << "after WM_SETTEXT";

            if (c.preview)
                DestroyWindow(parent_);  // the settings page going away ends the preview
            else
                CloseFullScreen(saver);
        });
        EXPECT_TRUE(run.scenarioRan) << "no saver window appeared";
        EXPECT_FALSE(run.timedOut) << "the run did not end when its window went";
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(gFrame.saverWindow, nullptr) << "forgotten once the window is gone";
        WNDCLASSA left;
        EXPECT_FALSE(GetClassInfoA(gFrame.instance, kSaverClassName, &left)) << "class still registered";
    }
}

// A settings page that goes away as soon as its preview child has been made,
// before the saver's CreateWindowExA returns.
LRESULT CALLBACK VanishingParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_PARENTNOTIFY has the event in the low word of wParam and the child's identifier in the
    // high word. Destroying the parent here takes the half-made child with it.
    if (message == WM_PARENTNOTIFY && LOWORD(wParam) == WM_CREATE) DestroyWindow(window);
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(SaverWindowTest, ParentThatGoesWhileThePreviewIsMadeEndsItQuietlyWithZero)
{
    WNDCLASSA parentClass = {};
    parentClass.lpfnWndProc = VanishingParentProc;
    parentClass.hInstance = GetModuleHandleA(nullptr);
    parentClass.lpszClassName = "FenwarthVanishingParent";
    RegisterClassA(&parentClass);
    parent_ = CreateWindowExA(0, parentClass.lpszClassName, "Vanishing", WS_POPUP | WS_VISIBLE, 0, 0, 152, 112,
                              nullptr, nullptr, parentClass.hInstance, nullptr);
    ASSERT_NE(parent_, nullptr);
    // The scenario is empty and scenarioRan isn't checked, because the saver may be gone before
    // there is a window to hand over.
    const DrivenRun run = RunSaverDriven(parent_, [](HWND) {});
    // parent_ keeps its old value after the window has gone, so it is tested with IsWindow and not
    // against null.
    EXPECT_FALSE(IsWindow(parent_)) << "the parent did not go during the preview's creation";
    EXPECT_FALSE(run.timedOut) << "the run did not end when its parent went";
    EXPECT_EQ(run.result, 0) << "status when the parent went during creation";
    EXPECT_EQ(gFrame.saverWindow, nullptr);
    WNDCLASSA left;
    EXPECT_FALSE(GetClassInfoA(gFrame.instance, kSaverClassName, &left)) << "class still registered";
    // Works only once no window of the class is left, hence after the run.
    UnregisterClassA(parentClass.lpszClassName, parentClass.hInstance);
}

TEST_F(SaverWindowTest, PreviewHandsHelpAndContextMenuToItsParentNamingIt)
{
    parent_ = CreatePreviewParent();
    ASSERT_NE(parent_, nullptr);
    const LPARAM where = MAKELPARAM(123, 45);
    HELPINFO help = {};
    help.cbSize = sizeof(help);
    help.iContextType = HELPINFO_WINDOW;
    help.iCtrlId = 7;
    help.dwContextId = 99;
    help.MousePos = {11, 22};

    const DrivenRun run = RunSaverDriven(parent_, [&](HWND saver) {
        // The requests name the saver; the entries wanted below carry the parent's handle, so
        // passing them on unchanged would fail.
        help.hItemHandle = saver;
        EXPECT_EQ(SendMessageA(saver, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(saver), where), 1);
        EXPECT_EQ(SendMessageA(saver, WM_HELP, 0, reinterpret_cast<LPARAM>(&help)), 1);
        // The posted message arrives only while messages are pumped. The unsigned subtraction
        // holds when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 0x20, 32 ms.
        const DWORD start = GetTickCount();
        while (gParentMessages.size() < 2 && GetTickCount() - start < kBoundedWaitMs) PumpFor(kStepMs);
        DestroyWindow(parent_);
    });
    ASSERT_TRUE(run.scenarioRan);
    EXPECT_EQ(run.result, 0);

    // The help request is handed over during the call (its HELPINFO lives no
    // longer); the context menu is posted.
    const WPARAM parentHandle = reinterpret_cast<WPARAM>(parent_);
    // WM_HELP is first although it was sent second: it arrives during its own SendMessageA, while
    // the context menu waits in the queue.
    const MessageEntry wanted[] = {
        {WM_HELP, kWParam, parentHandle, 0},
        {WM_CONTEXTMENU, kParameters, parentHandle, where},
    };
    // Stops the test on a mismatch, because the lines below index the first message.
    ASSERT_EQ(CompareMessages(ParentSequence(), wanted), "") << "what the parent got";
    EXPECT_EQ(gParentMessages[0].help.iCtrlId, 7);
    EXPECT_EQ(gParentMessages[0].help.dwContextId, 99u);
    EXPECT_EQ(gParentMessages[0].help.MousePos.x, 11);
    EXPECT_EQ(gParentMessages[0].help.MousePos.y, 22);
}

TEST_F(SaverWindowTest, RightClickOnThePreviewOpensTheParentsContextMenu)
{
    parent_ = CreatePreviewParent();
    ASSERT_NE(parent_, nullptr);
    POINT clicked = {0, 0};
    const DrivenRun run = RunSaverDriven(parent_, [&](HWND saver) {
        RECT area;
        GetWindowRect(saver, &area);
        clicked = {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
        // The button events carry no position of their own, so they act where the cursor is: the
        // middle of the preview.
        SetCursorPos(clicked.x, clicked.y);
        INPUT click[2] = {};
        click[0].type = click[1].type = INPUT_MOUSE;
        // DefWindowProc turns the button release into WM_CONTEXTMENU, so the press alone would not
        // do.
        click[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
        click[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
        EXPECT_EQ(SendInput(2, click, sizeof(INPUT)), 2u);
        const DWORD start = GetTickCount();
        while (gParentMessages.empty() && GetTickCount() - start < kBoundedWaitMs) PumpFor(kStepMs);
        DestroyWindow(parent_);
    });
    ASSERT_TRUE(run.scenarioRan);
    EXPECT_EQ(run.result, 0) << "a click in preview does not close it";
    // lParam: the click's screen position.
    const MessageEntry wanted[] = {
        {WM_CONTEXTMENU, kParameters, reinterpret_cast<WPARAM>(parent_), MAKELPARAM(clicked.x, clicked.y)},
    };
    EXPECT_EQ(CompareMessages(ParentSequence(), wanted), "") << "what the parent got";
}

// Which system commands reach DefWindowProc (seen by the CBT hook, which also
// stops them from acting), by mode.
struct CommandCase {
    WPARAM command;
    bool passedInPreview;
    bool passedFullScreen;
};

// By this table the hook must record all five commands in the preview run and the last two in the
// full-screen run.
const CommandCase kCommandCases[] = {
    {SC_NEXTWINDOW, true, false},
    {SC_PREVWINDOW, true, false},
    {SC_SCREENSAVE, true, false},
    {SC_CLOSE, true, true},
    {SC_SCREENSAVE | 0x2, true, true},  // only the exact commands are swallowed
};

TEST_F(SaverWindowTest, TaskSwitchAndScreenSaveCommandsAreSwallowedFullScreenOnly)
{
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "preview" : "full screen");
        ResetFrame();
        parent_ = preview ? CreatePreviewParent() : nullptr;
        CbtRecord record;
        CbtHook hook(record);
        const DrivenRun run = RunSaverDriven(parent_, [&](HWND saver) {
            for (const CommandCase& c : kCommandCases) {
                // The result is 0 whether the command was swallowed or stopped by the hook, so
                // only the hook's record tells the two apart.
                const LRESULT result = SendMessageA(saver, WM_SYSCOMMAND, c.command, kTestMark);
                EXPECT_EQ(result, 0) << "command 0x" << std::hex << c.command;
            }
            if (preview)
                DestroyWindow(parent_);
            else
                CloseFullScreen(saver);
        });
        ASSERT_TRUE(run.scenarioRan);
        EXPECT_EQ(run.result, 0);

        std::vector<MessageEntry> got, wanted;
        for (WPARAM command : record.systemCommands) got.push_back({WM_SYSCOMMAND, kWParam, command, 0});
        for (const CommandCase& c : kCommandCases)
            if (preview ? c.passedInPreview : c.passedFullScreen) wanted.push_back({WM_SYSCOMMAND, kWParam, c.command, 0});
        EXPECT_EQ(CompareMessages(got, wanted), "") << "system commands that reached DefWindowProc";
    }
}

// The cursor and the input context, seen right after the saver window has
// handled its creation and its destruction.
struct LifeSeen {
    HWND saver = nullptr;
    bool created = false;
    HCURSOR cursorAfterCreate = nullptr;
    HIMC contextAfterCreate = nullptr;
    // Copied from gFrame at creation, so that it can be compared with the context found at
    // destruction.
    HIMC savedAfterCreate = nullptr;
    bool destroyed = false;
    HIMC contextAfterDestroy = nullptr;
};
// A hook procedure gets no user data, so the test passes its record through this pointer; null
// makes AfterProc only pass calls on.
LifeSeen* gLife = nullptr;

// The context is released at once: callers only compare the handle. Null means that the window has
// no input context.
HIMC ContextOf(HWND window)
{
    HIMC context = ImmGetContext(window);
    if (context) ImmReleaseContext(window, context);
    return context;
}

// WH_CALLWNDPROCRET calls this after the window procedure has returned, so it sees what the
// saver's own handling left behind. At WM_DESTROY the window still exists and its context can be
// read.
LRESULT CALLBACK AfterProc(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPRETSTRUCT* seen = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    // lParam points to a CWPRETSTRUCT only for HC_ACTION, so the code is tested before seen is
    // followed.
    if (code == HC_ACTION && gLife && ClassNameOf(seen->hwnd) == kSaverClassName) {
        if (seen->message == WM_CREATE) {
            gLife->saver = seen->hwnd;
            gLife->created = true;
            gLife->cursorAfterCreate = GetCursor();
            gLife->contextAfterCreate = ContextOf(seen->hwnd);
            gLife->savedAfterCreate = gFrame.savedImmContext;
        } else if (seen->message == WM_DESTROY) {
            gLife->destroyed = true;
            gLife->contextAfterDestroy = ContextOf(seen->hwnd);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(SaverWindowTest, CreationHidesTheCursorFullScreenAndLendsTheInputContextUntilDestruction)
{
    ASSERT_NE(GetModuleHandleA("IMM32.DLL"), nullptr) << "the input-method module is loaded in a GUI process";
    HCURSOR arrow = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "preview" : "full screen");
        ResetFrame();
        parent_ = preview ? CreatePreviewParent() : nullptr;
        LifeSeen life;
        gLife = &life;
        HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROCRET, AfterProc, nullptr, GetCurrentThreadId());
        ASSERT_NE(hook, nullptr);
        // A known cursor before each run: unchanged means the preview left it alone, null that the
        // full-screen saver hid it.
        SetCursor(arrow);
        const DrivenRun run = RunSaverDriven(parent_, [&](HWND saver) {
            EXPECT_EQ(ContextOf(saver), nullptr) << "no input context while the saver runs";
            if (preview)
                DestroyWindow(parent_);
            else
                CloseFullScreen(saver);
        });
        // Removed before the ASSERTs, which return at once: a hook still active would write
        // through gLife to the dead local life.
        UnhookWindowsHookEx(hook);
        gLife = nullptr;
        ASSERT_TRUE(run.scenarioRan);
        // Without both messages seen, the fields would hold their null defaults, and the null
        // checks below would pass for nothing.
        ASSERT_TRUE(life.created && life.destroyed);

        EXPECT_EQ(life.cursorAfterCreate, preview ? arrow : nullptr)
            << "cursor " << life.cursorAfterCreate << ", arrow is " << arrow;
        EXPECT_EQ(life.contextAfterCreate, nullptr) << "the context is detached at creation";
        EXPECT_NE(life.savedAfterCreate, nullptr) << "the context it had is kept";
        EXPECT_EQ(life.contextAfterDestroy, life.savedAfterCreate) << "and given back at destruction";
        EXPECT_EQ(gFrame.immModule, GetModuleHandleA("IMM32.DLL"));
    }
    // The full-screen pass comes last and leaves the cursor hidden.
    SetCursor(arrow);
}

}  // namespace
