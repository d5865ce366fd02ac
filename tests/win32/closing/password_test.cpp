// The password check with the stand-in verifier in the system directory: what
// a right and a wrong password do, the 200 ms grace after a check, what happens
// while the check runs, and the running flag.
#include <gtest/gtest.h>

#include <functional>

#include "closing_support.h"

namespace {

// Runs once the check is under way, from a thread timer that the verifier's
// message loop dispatches; then closes the verifier's dialog.
std::function<void()> gDuringCheck;
bool gDuringCheckRan = false;

void CALLBACK DuringCheckTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    if (!gFrame.checkingPassword) return;
    KillTimer(nullptr, id);
    gDuringCheckRan = true;
    if (gDuringCheck) gDuringCheck();
    if (HWND dialog = FindWindowA(kVerifierDialogClass, kVerifierDialogTitle)) PostMessageA(dialog, WM_CLOSE, 0, 0);
}

class PasswordTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFrame();
        ClearSeen();
        gDuringCheck = nullptr;
        gDuringCheckRan = false;
        systemCopy_ = SystemVerifierPath();
        ASSERT_FALSE(systemCopy_.empty()) << "no system directory";
        ASSERT_TRUE(InstallStandIn(systemCopy_))
            << "copying " << StandInBuildPath() << " to " << systemCopy_ << " failed, error " << GetLastError();
        ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, kDesktopKey, kUsePasswordValue, 1));
        ClearVerifierValues();
        SetVerifier(0, 0);

        ASSERT_TRUE(MoveCursor(kCursorHome));
        LoadPasswordCheck();
        ASSERT_NE(gFrame.verifyPassword, nullptr) << "the stand-in verifier was not loaded";
        window_ = CreateTestSaver();
        ASSERT_NE(window_, nullptr);
        PumpPendingExceptClose();
        TakePostedCloses(window_);
        ClearSeen();
    }
    void TearDown() override
    {
        DestroyTestSaver(window_);
        ResetFrame();
        gDuringCheck = nullptr;
        UndoPrefixChanges();
        ClearVerifierValues();
    }

    // A close request while `during` runs inside the check; returns what
    // DefaultSaverProc answered.
    LRESULT CloseWithCheck(std::function<void()> during)
    {
        SetVerifier(VerifierDword(kVerifierAnswerValue), kBoundedWaitMs);
        gDuringCheck = std::move(during);
        SetTimer(nullptr, 0, 10, DuringCheckTimer);
        return SendMessageA(window_, WM_CLOSE, 0, 0);
    }

    std::string systemCopy_;
    HWND window_ = nullptr;
};

TEST_F(PasswordTest, RunningFlagIsSetWhileTheVerifierIsLoaded)
{
    EXPECT_TRUE(SamePath(LoadedModulePath(gFrame.passwordModule), systemCopy_))
        << "loaded " << LoadedModulePath(gFrame.passwordModule) << ", expected " << systemCopy_;
    EXPECT_TRUE(RunningFlag()) << "running flag after LoadPasswordCheck";

    // Loading again replaces the verifier: still one reference, flag still set.
    LoadPasswordCheck();
    EXPECT_NE(gFrame.verifyPassword, nullptr) << "verifier after a second LoadPasswordCheck";
    EXPECT_TRUE(RunningFlag()) << "running flag after a second LoadPasswordCheck";

    UnloadPasswordCheck();
    EXPECT_FALSE(RunningFlag()) << "running flag after UnloadPasswordCheck";
    EXPECT_EQ(gFrame.passwordModule, nullptr);
    EXPECT_EQ(gFrame.verifyPassword, nullptr);
    EXPECT_EQ(GetModuleHandleA(systemCopy_.c_str()), nullptr) << "the module is still loaded after unloading";

    UnloadPasswordCheck();  // nothing loaded: nothing to do
    EXPECT_FALSE(RunningFlag());
}

TEST_F(PasswordTest, RightPasswordConfirmsTheClose)
{
    SetVerifier(1, 0);
    PostMessageA(window_, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window_); })) << "window not destroyed within 5 s";
    EXPECT_TRUE(gFrame.closeConfirmed);
    EXPECT_FALSE(gFrame.checkingPassword);
    EXPECT_EQ(VerifierDword(kVerifierCallsValue), 1u) << "verifier calls";
    EXPECT_EQ(VerifierDword(kVerifierWindowValue), static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window_)))
        << "the verifier must be given the saver window";
    EXPECT_TRUE(SamePath(VerifierLoadedFrom(), systemCopy_)) << "answered from " << VerifierLoadedFrom();
    window_ = nullptr;
}

TEST_F(PasswordTest, WrongPasswordKeepsTheSaverRunning)
{
    const POINT movedTo = Offset(kCursorHome, 40, 30);
    const LRESULT answer = CloseWithCheck([&] {
        SetCursor(ArrowCursor());  // as a dialog would show it
        MoveCursor(movedTo);
    });
    EXPECT_TRUE(gDuringCheckRan) << "the check did not pump messages";
    EXPECT_EQ(answer, 0) << "WM_CLOSE result after a wrong password";
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_FALSE(gFrame.closeConfirmed);
    EXPECT_FALSE(gFrame.checkingPassword);
    EXPECT_EQ(VerifierDword(kVerifierCallsValue), 1u) << "verifier calls";
    EXPECT_EQ(GetCursor(), nullptr) << "the cursor must be hidden again";
    EXPECT_TRUE(gFrame.lastCursorPos.x == movedTo.x && gFrame.lastCursorPos.y == movedTo.y)
        << "lastCursorPos got (" << gFrame.lastCursorPos.x << ", " << gFrame.lastCursorPos.y << "), expected ("
        << movedTo.x << ", " << movedTo.y << ")";
    EXPECT_NE(gFrame.lastPasswordCheck, kNeverChecked);
    PumpPendingExceptClose();
    EXPECT_EQ(TakePostedCloses(window_), 0) << "close requests left behind by the check";
}

// Input on the saver window and close requests that come while the check runs
// are dropped: the verifier is called once, and nothing closes afterwards.
TEST_F(PasswordTest, InputAndClosesDuringTheCheckAreDropped)
{
    struct Sent {
        UINT message;
        WPARAM wParam;
    };
    static const Sent kInput[] = {{WM_KEYDOWN, VK_SPACE},          {WM_SYSKEYDOWN, VK_MENU},
                                  {WM_LBUTTONDOWN, MK_LBUTTON},    {WM_RBUTTONDOWN, MK_RBUTTON},
                                  {WM_MBUTTONDOWN, MK_MBUTTON},    {WM_MOUSEMOVE, 0}};
    LRESULT nestedClose = -1, nestedSetCursor = -1;
    const LRESULT answer = CloseWithCheck([&] {
        MoveCursor(Offset(kCursorHome, 80, 60));  // far past the 4-pixel rule
        for (const Sent& input : kInput) SendMessageA(window_, input.message, input.wParam, kTestMark);
        nestedSetCursor = SendMessageA(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_), kTestMark);
        nestedClose = SendMessageA(window_, WM_CLOSE, 0, kTestMark);
        PostMessageA(window_, WM_CLOSE, 0, kTestMark + 1);  // the verifier's loop dispatches it
    });
    EXPECT_TRUE(gDuringCheckRan) << "the check did not pump messages";
    EXPECT_EQ(answer, 0) << "outer WM_CLOSE result";
    EXPECT_EQ(nestedClose, 0) << "WM_CLOSE result during the check";
    EXPECT_EQ(nestedSetCursor, 0) << "WM_SETCURSOR during the check goes to DefWindowProcA";
    EXPECT_EQ(VerifierDword(kVerifierCallsValue), 1u) << "verifier calls";

    // Closes posted by input would show up here, dispatched by the verifier's loop.
    std::vector<MessageEntry> got;
    for (const MessageEntry& seen : gSeen)
        if (seen.message == WM_CLOSE || seen.message == kPasswordCheckMessage || seen.lParam == kTestMark)
            got.push_back(seen);
    const MessageEntry wanted[] = {
        {WM_CLOSE, kParameters, 0, 0},
        {kPasswordCheckMessage, kParameters | kNested, 0, 0},
        {WM_KEYDOWN, kParameters | kNested, VK_SPACE, kTestMark},
        {WM_SYSKEYDOWN, kParameters | kNested, VK_MENU, kTestMark},
        {WM_LBUTTONDOWN, kParameters | kNested, MK_LBUTTON, kTestMark},
        {WM_RBUTTONDOWN, kParameters | kNested, MK_RBUTTON, kTestMark},
        {WM_MBUTTONDOWN, kParameters | kNested, MK_MBUTTON, kTestMark},
        {WM_MOUSEMOVE, kParameters | kNested, 0, kTestMark},
        {WM_SETCURSOR, kParameters | kNested, reinterpret_cast<WPARAM>(window_), kTestMark},
        {WM_CLOSE, kParameters | kNested, 0, kTestMark},
        {WM_CLOSE, kParameters | kNested, 0, kTestMark + 1},
    };
    EXPECT_EQ(CompareMessages(got, wanted), "");
    PumpPendingExceptClose();
    EXPECT_EQ(TakePostedCloses(window_), 0) << "close requests left behind by the check";
    EXPECT_TRUE(IsWindow(window_));
}

// Closes within 200 ms of a check's end open no dialog; one after that does.
static_assert(kPasswordRecheckDelayMs == 200, "the messages below say 200 ms");
TEST_F(PasswordTest, ClosesSoonAfterACheckOpenNoDialog)
{
    SendMessageA(window_, WM_CLOSE, 0, 0);
    ASSERT_EQ(VerifierDword(kVerifierCallsValue), 1u) << "verifier calls after the first close";

    // Whether a close came within 200 ms is known only afterwards; a try that a
    // busy machine made too slow is repeated.
    bool judged = false;
    for (int attempt = 0; attempt < 5 && !judged; ++attempt) {
        while (TickSince(gFrame.lastPasswordCheck, GetTickCount()) < kPasswordRecheckDelayMs + 10) Sleep(10);
        const DWORD callsBefore = VerifierDword(kVerifierCallsValue);
        SendMessageA(window_, WM_CLOSE, 0, 0);
        ASSERT_EQ(VerifierDword(kVerifierCallsValue), callsBefore + 1) << "a close 210 ms after a check must check";
        const DWORD checkEnd = gFrame.lastPasswordCheck;

        SendMessageA(window_, WM_KEYDOWN, VK_SPACE, 0x00390001);  // posts a close
        SendMessageA(window_, WM_CLOSE, 0, 0);
        PumpUntil([] { return false; }, 20);
        if (TickSince(checkEnd, GetTickCount()) >= kPasswordRecheckDelayMs) continue;
        judged = true;
        EXPECT_EQ(VerifierDword(kVerifierCallsValue), callsBefore + 1) << "closes within 200 ms opened a dialog";
        EXPECT_EQ(gFrame.lastPasswordCheck, checkEnd) << "a dropped close must not count as a check";
    }
    EXPECT_TRUE(judged) << "five tries all took longer than 200 ms";
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_FALSE(gFrame.closeConfirmed);
}

}  // namespace
