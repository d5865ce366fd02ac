// When RunSaver starts a window and when it does not: the single-instance test
// against look-alike windows, and starts whose class registration or window
// creation fails, with the password setting on and the stand-in verifier there.
#include <gtest/gtest.h>

#include <string>

#include "common/win32/frame_state.h"
#include "frame/win32/saver_window.h"
#include "frame_support.h"
#include "prefix_support.h"

namespace {

class SaverStartTest : public FrameTest {};

// Holds the look-alike window in the fixture, not in the test body, so that it is destroyed even
// when an ASSERT ends the test early.
class SingleInstanceTest : public SaverStartTest {
protected:
    void TearDown() override
    {
        DestroyLookAlike(lookAlike_);
        SaverStartTest::TearDown();
    }
    HWND lookAlike_ = nullptr;
};

TEST_F(SingleInstanceTest, ARunningFullScreenSaverIsBroughtForwardAndNothingStarts)
{
    PasswordOn password;
    ASSERT_TRUE(password.ready()) << "could not turn the password setting on with the stand-in verifier";
    lookAlike_ = CreateLookAlike("Screen Saver");
    ASSERT_NE(lookAlike_, nullptr);
    parent_ = CreatePreviewParent();  // something else in front
    ASSERT_TRUE(BringToFront(parent_)) << "the window did not come to the front";

    CbtRecord record;
    DrivenRun run;
    {
        // The hook lives only for the run, after the look-alike and the parent are made, so
        // createdClasses lists just what RunSaver creates.
        CbtHook hook(record);
        // Closes a saver that starts after all, so the run ends and scenarioRan shows the failure.
        run = RunSaverDriven(nullptr, [](HWND saver) { CloseFullScreen(saver); });
    }
    EXPECT_EQ(run.result, 0);
    EXPECT_FALSE(run.scenarioRan) << "a second saver window was made";
    // The message is built only when the check fails, so front() is never called on an empty list.
    EXPECT_TRUE(record.createdClasses.empty()) << "made a window of class " << record.createdClasses.front();
    EXPECT_EQ(GetForegroundWindow(), lookAlike_) << "the running saver is in front";
    // The setting was on and the verifier there, so reading it would have
    // loaded the verifier and set the flag.
    EXPECT_EQ(gFrame.passwordModule, nullptr);
    EXPECT_FALSE(VerifierLoaded());
    EXPECT_FALSE(RunningFlag());
}

TEST_F(SingleInstanceTest, AWindowTitledPreviewDoesNotStopAFullScreenStart)
{
    lookAlike_ = CreateLookAlike("Preview");
    ASSERT_NE(lookAlike_, nullptr);
    const DrivenRun run = RunSaverDriven(nullptr, [&](HWND saver) {
        EXPECT_NE(saver, lookAlike_);
        EXPECT_EQ(TitleOf(saver), "Screen Saver");
        CloseFullScreen(saver);
    });
    EXPECT_TRUE(run.scenarioRan) << "the full-screen saver did not start";
    EXPECT_EQ(run.result, 0);
}

TEST_F(SaverStartTest, FailedRegistrationUnloadsTheVerifierAgain)
{
    PasswordOn password;
    ASSERT_TRUE(password.ready());
    // Ours already: RunSaver's own registration of the class fails.
    WNDCLASSA taken = {};
    taken.lpfnWndProc = DefWindowProcA;
    taken.hInstance = gFrame.instance;
    // The same name and instance as RunSaver's class: a second registration under that pair fails.
    taken.lpszClassName = kSaverClassName;
    ASSERT_NE(RegisterClassA(&taken), 0);

    CbtRecord record;
    int result;
    {
        CbtHook hook(record);
        result = RunSaver(nullptr);
    }
    // Removed before the checks: left behind, the class would make the registration fail in later
    // tests of this process too.
    UnregisterClassA(kSaverClassName, gFrame.instance);
    EXPECT_EQ(result, kNoSaverWindow);
    EXPECT_TRUE(record.createdClasses.empty()) << "made a window of class " << record.createdClasses.front();
    EXPECT_EQ(gFrame.passwordModule, nullptr);
    EXPECT_FALSE(VerifierLoaded());
    EXPECT_FALSE(RunningFlag()) << "the running flag is left set";
}

TEST_F(SaverStartTest, FailedCreationUnloadsTheVerifierAgain)
{
    PasswordOn password;
    ASSERT_TRUE(password.ready());
    CbtRecord record;
    // A CBT hook can refuse a window, which makes CreateWindowExA return null; the class itself is
    // registered normally.
    record.refuseClass = kSaverClassName;
    bool loadedAtCreation = false;
    BOOL flagAtCreation = FALSE;
    // Sampled at the refusal, because RunSaver has undone both by the time it returns; looked at
    // only afterwards, a verifier never loaded would pass too.
    record.onRefuse = [&] {
        loadedAtCreation = gFrame.passwordModule != nullptr && VerifierLoaded();
        flagAtCreation = RunningFlag();
    };
    int result;
    {
        CbtHook hook(record);
        result = RunSaver(nullptr);
    }
    EXPECT_EQ(result, kNoSaverWindow);
    // The refused attempt is recorded as well, so one entry means creation was tried exactly once.
    ASSERT_EQ(record.createdClasses.size(), 1u);
    EXPECT_TRUE(loadedAtCreation) << "the verifier is loaded before the window is made";
    EXPECT_TRUE(flagAtCreation) << "and the running flag set";
    EXPECT_EQ(gFrame.passwordModule, nullptr);
    EXPECT_FALSE(VerifierLoaded());
    EXPECT_FALSE(RunningFlag()) << "the running flag is left set";
    WNDCLASSA left;
    // Failure to find the class shows that it was unregistered although no window was ever made.
    EXPECT_FALSE(GetClassInfoA(gFrame.instance, kSaverClassName, &left)) << "class still registered";
}

}  // namespace
