// Closing on input without a verifier: the 4-pixel rule on the real cursor,
// key presses and clicks, the hidden cursor, and preview.
#include <gtest/gtest.h>

#include "closing_support.h"

namespace {

// Starts each test with a reset frame, the cursor at kCursorHome and a visible window with no
// close requests waiting. The cursor must be in place before the window is created, because
// WM_CREATE takes its position as the reference for mouse travel.
class InputTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFrame();
        ClearSeen();
        ASSERT_TRUE(MoveCursor(kCursorHome)) << "the cursor did not reach (300, 250)";
        window_ = CreateTestSaver();
        ASSERT_NE(window_, nullptr) << "test window not created, error " << GetLastError();
        // Creating and showing the window raises messages of its own. They are handled here and
        // any close they led to is dropped, so a test counts only the closes it causes. gSeen
        // still holds them until the next ClearSeen.
        PumpPendingExceptClose();
        TakePostedCloses(window_);
    }
    void TearDown() override
    {
        // The window goes first, since its last messages still run through the procedure, which
        // reads gFrame.
        DestroyTestSaver(window_);
        ResetFrame();
    }

    HWND window_ = nullptr;
};

// ---- mouse travel ------------------------------------------------------------

struct MouseStep {
    int dx, dy;  // from the cursor position at creation
    // When true, the step must post exactly one WM_CLOSE and make its target the new reference.
    bool closes;
};
struct MouseCase {
    // Also used as the test's name suffix, so it may hold only letters, digits and underscores.
    const char* name;
    std::vector<MouseStep> steps;
};

// Googletest calls this to show a case by its name instead of dumping its bytes.
void PrintTo(const MouseCase& mouse, std::ostream* out) { *out << mouse.name; }

class MouseTravelTest : public InputTest, public testing::WithParamInterface<MouseCase> {};

// Each step moves the real cursor, lets the moves it raises arrive, and sends one
// more WM_MOUSEMOVE in case none did; the rule reads the cursor, so either way
// the step asks the same question.
TEST_P(MouseTravelTest, ClosesOnlyPastFourPixels)
{
    // Every target is an offset from this point, even after a close has moved the reference.
    const POINT home = gFrame.lastCursorPos;
    ASSERT_TRUE(home.x == kCursorHome.x && home.y == kCursorHome.y)
        << "lastCursorPos at creation got (" << home.x << ", " << home.y << "), expected (300, 250)";
    // What lastCursorPos must hold: home until a step closes, then that step's target.
    POINT reference = home;
    for (const MouseStep& step : GetParam().steps) {
        const POINT target = Offset(home, step.dx, step.dy);
        ASSERT_TRUE(MoveCursor(target)) << "cursor did not reach (" << target.x << ", " << target.y << ")";
        PumpPendingExceptClose();
        // The popup has no border, so subtracting the window's corner gives client coordinates:
        // screen (304, 251) becomes (204, 151).
        SendMessageA(window_, WM_MOUSEMOVE, 0, MAKELPARAM(target.x - kTestWindowRect.left, target.y - kTestWindowRect.top));
        int odd = 0;
        const int closes = TakePostedCloses(window_, &odd);
        // The real move and the sent one may both arrive, yet one close is expected: the first
        // moves the reference to the cursor, so the second finds no travel.
        EXPECT_EQ(closes, step.closes ? 1 : 0)
            << "after the move to offset (" << step.dx << ", " << step.dy << "): WM_CLOSE posted " << closes << " times";
        EXPECT_EQ(odd, 0) << "WM_CLOSE posted with non-zero parameters";
        if (step.closes) reference = target;
        EXPECT_TRUE(gFrame.lastCursorPos.x == reference.x && gFrame.lastCursorPos.y == reference.y)
            << "lastCursorPos got (" << gFrame.lastCursorPos.x << ", " << gFrame.lastCursorPos.y << "), expected ("
            << reference.x << ", " << reference.y << ")";
        EXPECT_TRUE(IsWindow(window_)) << "the window must stay: the test takes the close requests itself";
    }
}

// Travel is |dx| + |dy| from the reference and must exceed 4: (3, 1) gives 4 and stays, (4, 1)
// gives 5 and closes. (-3, -2) also gives 5, though neither axis passes 4 alone. In the last case
// the close at 5 becomes the reference, so 8 is 3 away and stays, while 10 is 5 away and closes.
INSTANTIATE_TEST_SUITE_P(
    Moves, MouseTravelTest,
    testing::Values(
        MouseCase{"ThreeOneStaysOneMoreCloses", {{3, 1, false}, {4, 1, true}}},
        MouseCase{"MinusThreeMinusTwoCloses", {{-3, -2, true}}},
        // Measured from the kept position, not from the previous move.
        MouseCase{"FourEachWayStays", {{2, 2, false}, {-2, -2, false}, {0, 4, false}, {0, -5, true}}},
        MouseCase{"ReferenceFollowsAClose", {{5, 0, true}, {8, 0, false}, {10, 0, true}}}),
    [](const testing::TestParamInfo<MouseCase>& info) { return std::string(info.param.name); });

// ---- keys and buttons --------------------------------------------------------

struct InputCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool closes;
};

// Presses close; the releases and the WM_CHAR that go with them must not, or one key stroke would
// ask twice. The client point (200, 150) is kCursorHome on the screen.
const InputCase kInputCases[] = {
    {"WM_KEYDOWN", WM_KEYDOWN, VK_SPACE, 0x00390001, true},
    {"WM_SYSKEYDOWN", WM_SYSKEYDOWN, VK_MENU, 0x20380001, true},
    {"WM_LBUTTONDOWN", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 150), true},
    {"WM_RBUTTONDOWN", WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(200, 150), true},
    {"WM_MBUTTONDOWN", WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(200, 150), true},
    {"WM_KEYUP", WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0390001), false},
    {"WM_CHAR", WM_CHAR, ' ', 0x00390001, false},
    {"WM_LBUTTONUP", WM_LBUTTONUP, 0, MAKELPARAM(200, 150), false},
};

TEST_F(InputTest, KeyPressesAndButtonDownsPostAClose)
{
    for (const InputCase& input : kInputCases) {
        SendMessageA(window_, input.message, input.wParam, input.lParam);
        int odd = 0;
        // Taking the close off the queue after each message keeps the window alive for the next
        // case and gives each case its own count.
        const int closes = TakePostedCloses(window_, &odd);
        EXPECT_EQ(closes, input.closes ? 1 : 0) << input.name << ": WM_CLOSE posted " << closes << " times";
        EXPECT_EQ(odd, 0) << input.name << ": WM_CLOSE posted with non-zero parameters";
    }
    EXPECT_FALSE(gFrame.closeConfirmed) << "input alone must not confirm; the close request does";
}

// The same through the platform's input queue: a key and a click from SendInput
// reach the focused window under the cursor as hardware messages.
TEST_F(InputTest, RealKeyPressAndClickClose)
{
    SetForegroundWindow(window_);
    // Keys go to whichever window has the focus, so one sent before the switch is complete would
    // miss the test window.
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == window_; }))
        << "the test window did not become the foreground window";

    INPUT key[2] = {};
    key[0].type = key[1].type = INPUT_KEYBOARD;
    key[0].ki.wVk = key[1].ki.wVk = VK_SHIFT;
    key[1].ki.dwFlags = KEYEVENTF_KEYUP;
    INPUT click[2] = {};
    click[0].type = click[1].type = INPUT_MOUSE;
    // No move flag is set, so the click lands where the cursor already is, at kCursorHome inside
    // the window.
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;

    struct {
        const char* name;
        INPUT* events;
        UINT wanted;
    } const kReal[] = {{"shift key", key, WM_KEYDOWN}, {"left click", click, WM_LBUTTONDOWN}};
    for (const auto& real : kReal) {
        ClearSeen();
        // Press and release go in together, so nothing stays held down for the next round.
        // SendInput returns how many events it inserted.
        ASSERT_EQ(SendInput(2, real.events, sizeof(INPUT)), 2u) << real.name << ": SendInput refused";
        int closes = 0;
        const bool arrived = [&] {
            const DWORD start = GetTickCount();
            while (GetTickCount() - start < kBoundedWaitMs) {
                // The press has to be dispatched first, since handling it is what posts the close
                // taken on the next line.
                PumpPendingExceptClose();
                closes += TakePostedCloses(window_);
                if (closes > 0 && !SeenOf({real.wanted}).empty()) return true;
                // Waits for new input instead of spinning. Messages already looked at do not wake
                // it, so the 20 ms limit makes sure the loop checks again.
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            }
            return false;
        }();
        EXPECT_TRUE(arrived) << real.name << ": within 5 s got " << SeenOf({real.wanted}).size()
                             << " input messages and " << closes << " close requests, expected 1 and 1";
        EXPECT_EQ(closes, 1) << real.name;
    }
}

// ---- the cursor --------------------------------------------------------------

TEST_F(InputTest, SetCursorAndShowingHideTheCursor)
{
    // A visible cursor is set first, so that a null one afterwards shows the message hid it.
    SetCursor(ArrowCursor());
    const LRESULT answer = SendMessageA(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_),
                                        MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(answer, 1) << "WM_SETCURSOR result";
    EXPECT_EQ(GetCursor(), nullptr) << "cursor after WM_SETCURSOR";

    // Away from the cursor, so that no WM_SETCURSOR can be what hid it.
    HWND hidden = CreateTestSaver(false);
    ASSERT_NE(hidden, nullptr);
    // The window now covers (600, 500) to (700, 600), while the cursor is still at (300, 250).
    SetWindowPos(hidden, nullptr, 600, 500, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    SetCursor(ArrowCursor());
    ClearSeen();
    ShowWindow(hidden, SW_SHOWNA);
    const std::vector<MessageEntry> shown = SeenOf({WM_SHOWWINDOW});
    EXPECT_FALSE(shown.empty() || shown[0].wParam != TRUE) << "WM_SHOWWINDOW(TRUE) did not arrive";
    EXPECT_EQ(GetCursor(), nullptr) << "cursor after WM_SHOWWINDOW(TRUE)";
    DestroyTestSaver(hidden);
    // The second window took over saverWindow and its destruction cleared the field, so the
    // fixture's own window is put back.
    gFrame.saverWindow = window_;
}

// ---- closing -----------------------------------------------------------------

TEST_F(InputTest, WithoutVerifierTheFirstCloseConfirms)
{
    EXPECT_EQ(SendMessageA(window_, kPasswordCheckMessage, 0, 0), 1) << "the check without a verifier";

    // One key press drives the whole chain: it posts WM_CLOSE, PumpUntil dispatches that, and the
    // confirmed close destroys the window.
    SendMessageA(window_, WM_KEYDOWN, VK_SPACE, 0x00390001);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window_); })) << "window not destroyed within 5 s";
    EXPECT_TRUE(gFrame.closeConfirmed) << "closeConfirmed";
    // No entry carries kNested, because checkingPassword must be false each time one of these
    // arrives.
    static const MessageEntry kWanted[] = {
        {WM_KEYDOWN, kParameters, VK_SPACE, 0x00390001},
        {WM_CLOSE, kParameters, 0, 0},
        {WM_DESTROY, kParameters, 0, 0},
        {WM_NCDESTROY, kParameters, 0, 0},
    };
    EXPECT_EQ(CompareMessages(SeenOf({WM_KEYDOWN, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}), kWanted), "");
    // TearDown must not use the old handle, whose value the system may give to another window.
    window_ = nullptr;
}

// ---- preview, and after confirmation -----------------------------------------

enum class PassThrough { Preview, Confirmed };

void PrintTo(PassThrough mode, std::ostream* out) { *out << (mode == PassThrough::Preview ? "preview" : "confirmed"); }

class PassThroughTest : public InputTest, public testing::WithParamInterface<PassThrough> {};

// Everything goes straight to DefWindowProcA: no close request, the cursor stays.
TEST_P(PassThroughTest, NothingClosesAndTheCursorStays)
{
    // Set only after SetUp, so lastCursorPos was taken as usual and can be checked for staying
    // put. Either flag alone must be enough.
    if (GetParam() == PassThrough::Preview)
        gFrame.isPreview = true;
    else
        gFrame.closeConfirmed = true;

    // The closes field is ignored here: in these modes even the presses must post nothing.
    for (const InputCase& input : kInputCases) SendMessageA(window_, input.message, input.wParam, input.lParam);
    // A travel of 60 + 40 = 100 pixels, which would close in the normal mode.
    ASSERT_TRUE(MoveCursor(Offset(kCursorHome, 60, 40)));
    PumpPendingExceptClose();
    // Client (260, 190) is screen (360, 290), where the cursor now stands.
    SendMessageA(window_, WM_MOUSEMOVE, 0, MAKELPARAM(260, 190));
    const int closes = TakePostedCloses(window_);
    EXPECT_EQ(closes, 0) << "close requests posted";
    EXPECT_TRUE(gFrame.lastCursorPos.x == kCursorHome.x && gFrame.lastCursorPos.y == kCursorHome.y)
        << "lastCursorPos got (" << gFrame.lastCursorPos.x << ", " << gFrame.lastCursorPos.y << "), expected (300, 250)";

    SetCursor(ArrowCursor());
    const LRESULT answer = SendMessageA(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_),
                                        MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(answer, 0) << "WM_SETCURSOR result: DefWindowProcA's, with no class cursor";
    // Loading a system cursor again returns the same shared handle, so the two can be compared
    // directly.
    EXPECT_EQ(GetCursor(), ArrowCursor()) << "cursor after WM_SETCURSOR";
}

INSTANTIATE_TEST_SUITE_P(Modes, PassThroughTest, testing::Values(PassThrough::Preview, PassThrough::Confirmed),
                         [](const testing::TestParamInfo<PassThrough>& info) {
                             return std::string(info.param == PassThrough::Preview ? "Preview" : "Confirmed");
                         });

}  // namespace
