// The palette machinery on real windows, device contexts and palettes: on the
// 8-bit PseudoColor display the palette is selected, realized and rotated, and
// restore puts the display back; a display that refuses entries (a stand-in in
// front of RealizePalette) leaves the saver black and is still put back; and a
// restore without a setup changes nothing but the palette use.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "palette/win32/palette.h"
#include "palette_support.h"

namespace {

// The animated window repeats after 64 steps, so 200 steps cover three whole rotations (192) and 8
// steps of a fourth. The figure must stay at or below kAnimateLog (512), or some of the steps
// waited for would be counted but missing from the log.
constexpr int kStepsToWatch = 200;  // cycling steps: three full rotations and more
constexpr int kSamples = 100;       // reads of the logical palette while it turns
constexpr DWORD kSlowStepMs = 50;   // a step of a display slow to animate

// Colours a display could have left behind while the static colours were off.
SystemColours Disturbed(const SystemColours& colours)
{
    SystemColours changed = colours;
    // The XOR changes bits in each of the three channels, so no colour can come out equal to its
    // original: 0x00FFFFFF becomes 0x005A5A5A and 0 becomes 0x00A5A5A5. The mask keeps the high
    // byte zero, as a plain RGB COLORREF needs.
    for (COLORREF& c : changed) c = (c ^ 0x00A5A5A5) & 0x00FFFFFF;
    return changed;
}

// Each test gets fresh surfaces, an installed recorder and a state that has not been set up. The
// tests drive SetUpPalette and RestorePalette through the two recording helpers, compare the calls
// made with a wanted sequence, then look at the display itself. Colours and palette use are
// system-wide, so the fixture keeps their first values and writes them back at the end.
class PaletteDisplay : public testing::Test {
protected:
    void SetUp() override
    {
        // Read before anything that can fail. An ASSERT that fails in SetUp skips the test body
        // but not TearDown, which writes these two values back.
        coloursBefore = ReadSystemColours();
        useBefore = PaletteUse();
        ASSERT_TRUE(OpenTestSurfaces(s)) << "test window, device contexts or palettes not made";
        ASSERT_TRUE(InstallRecorder()) << "a palette function is not imported by the test executable";
        ASSERT_TRUE(OpenStopRequest(stop));
        Fresh();
    }

    void TearDown() override
    {
        // Still set only when a test stopped between setup and restore. The thread must end before
        // the recorder leaves the import table and before the device contexts and the stop request
        // it depends on are closed.
        if (state.cycleThread != nullptr) RestorePalette(state, s.screenDC, s.memoryDC);
        RemoveRecorder();
        CloseTestSurfaces(s);
        CloseStopRequest(stop);
        // Colours and use go back last, because RestorePalette above writes both of them itself.
        WriteSystemColours(coloursBefore);
        SetPaletteUse(useBefore);
    }

    // A state as the surfaces hand it over before each window's setup.
    void Fresh()
    {
        // The old state is overwritten, not released, so a window that was set up must have been
        // restored before this is called, or its thread and palette are lost.
        state = PaletteState{};
        state.stop = &stop;
        OpenStopRequest(stop);
        // Steps of an earlier window must not count, since tests wait for a number of steps or
        // expect none at all.
        AnimateCalls::Clear();
    }

    std::vector<RecordedCall> SetUpRecorded(bool& succeeded)
    {
        // Recording covers only calls made on this thread. The cycling thread may already be
        // animating before SetUpPalette returns, and those calls go to AnimateCalls, so they
        // cannot disturb the sequence.
        BeginRecording();
        succeeded = SetUpPalette(state, s.screenDC, s.memoryDC);
        return EndRecording();
    }

    std::vector<RecordedCall> RestoreRecorded()
    {
        BeginRecording();
        RestorePalette(state, s.screenDC, s.memoryDC);
        return EndRecording();
    }

    // What restore does after setup selected our palette into both contexts.
    std::vector<RecordedCall> FullRestore(HPALETTE ours) const
    {
        // The order matters: our palette has to leave both device contexts before it is deleted.
        // Each SelectPalette returns the palette it displaces, hence ours as the result. The
        // earlier use is not compared because it varies: static after a setup that succeeded,
        // no-static after one that failed. The last 0 in each row fills the order field, which
        // cannot be known beforehand.
        return {
            {Call::kSetSystemPaletteUse, Handle(s.screenDC), SYSPAL_STATIC, kAnyResult, 0},
            {Call::kSetSysColors, 0, kSystemColourElements, 1, 0},
            {Call::kSelectPalette, Handle(s.screenDC), Forced(s.screenPrevious), static_cast<uint32_t>(Handle(ours)), 0},
            {Call::kSelectPalette, Handle(s.memoryDC), Forced(s.memoryPrevious), static_cast<uint32_t>(Handle(ours)), 0},
            {Call::kRealizePalette, Handle(s.screenDC), 0, kAnyResult, 0},
            {Call::kDeleteObject, Handle(ours), 0, 1, 0},
        };
    }

    // After a restore: the display as it was before setup, our palette gone.
    void ExpectDisplayPutBack(HPALETTE ours, const char* when)
    {
        EXPECT_EQ(PaletteUse(), static_cast<UINT>(SYSPAL_STATIC)) << when;
        EXPECT_EQ(DescribeColourDifference(ReadSystemColours(), coloursBefore), "") << when;
        EXPECT_EQ(SelectedPalette(s.screenDC), s.screenPrevious) << when << ": window's previous palette not back";
        EXPECT_EQ(SelectedPalette(s.memoryDC), s.memoryPrevious) << when << ": back buffer's previous palette not back";
        EXPECT_FALSE(GdiObjectExists(ours)) << when << ": logical palette not deleted";
        // The cleared fields are what a later restore goes by: with them null it has no palette to
        // select or delete and no thread to end.
        EXPECT_EQ(state.palette, nullptr) << when;
        EXPECT_EQ(state.screenOldPalette, nullptr) << when;
        EXPECT_EQ(state.memoryOldPalette, nullptr) << when;
        EXPECT_EQ(state.cycleThread, nullptr) << when;
    }

    TestSurfaces s;
    StopRequest stop;
    PaletteState state;
    SystemColours coloursBefore{};
    UINT useBefore = SYSPAL_STATIC;
};

TEST_F(PaletteDisplay, SetUpSelectsAndRealizesThePaletteAndStartsAHighPriorityThread)
{
    // Taken before setup, because realizing a palette with the static colours off can change the
    // system palette these entries are later compared with.
    PALETTEENTRY systemBefore[kStaticEntries];
    ASSERT_EQ(GetSystemPaletteEntries(s.screenDC, 0, kStaticEntries, systemBefore), static_cast<UINT>(kStaticEntries))
        << "not a palette display";

    bool succeeded = false;
    const std::vector<RecordedCall> calls = SetUpRecorded(succeeded);
    ASSERT_TRUE(succeeded);
    ASSERT_NE(state.table, nullptr);
    ASSERT_NE(state.palette, nullptr);
    ASSERT_NE(state.cycleThread, nullptr);

    // The realization has to fall between the two changes of use: only while the static colours
    // are given up can the logical palette claim nearly the whole system palette. Both selections
    // ask for background mode and return the test's own small palettes. The number of entries
    // realized depends on the display, so it is checked apart, below.
    const std::vector<RecordedCall> wanted = {
        {Call::kSelectPalette, Handle(s.screenDC), Forced(state.palette), static_cast<uint32_t>(Handle(s.screenPrevious)), 0},
        {Call::kSelectPalette, Handle(s.memoryDC), Forced(state.palette), static_cast<uint32_t>(Handle(s.memoryPrevious)), 0},
        {Call::kSetSystemPaletteUse, Handle(s.screenDC), SYSPAL_NOSTATIC, kAnyResult, 0},
        {Call::kRealizePalette, Handle(s.screenDC), 0, kAnyResult, 0},
        {Call::kSetSystemPaletteUse, Handle(s.screenDC), SYSPAL_STATIC, kAnyResult, 0},
    };
    EXPECT_EQ(CompareCalls(calls, wanted), "");
    // The comparison above does not end the test when it fails, so the index needs this guard.
    // Call 3 is RealizePalette in the wanted order.
    if (calls.size() > 3) {
        const UINT mapped = calls[3].result;
        // GDI_ERROR is 0xFFFFFFFF, which as an unsigned number passes the minimum, so it has to be
        // ruled out by itself.
        EXPECT_TRUE(mapped != GDI_ERROR && mapped >= static_cast<UINT>(kMinRealizedEntries))
            << "RealizePalette mapped " << static_cast<int>(mapped) << " entries, wanted at least " << kMinRealizedEntries;
        printf("entries realized: %u\n", mapped);
    }

    EXPECT_EQ(GetThreadPriority(state.cycleThread), THREAD_PRIORITY_HIGHEST);
    EXPECT_EQ(PaletteUse(), static_cast<UINT>(SYSPAL_STATIC));
    EXPECT_EQ(SelectedPalette(s.screenDC), state.palette);
    EXPECT_EQ(SelectedPalette(s.memoryDC), state.palette);
    EXPECT_EQ(state.table->palVersion, kPaletteVersion);
    EXPECT_EQ(state.table->palNumEntries, kLogicalEntries);
    // With no buffer and a count of zero, GetPaletteEntries answers with the size of the palette.
    EXPECT_EQ(GetPaletteEntries(state.palette, 0, 0, nullptr), static_cast<UINT>(kLogicalEntries));
    for (int i = 0; i < kStaticEntries; ++i) {
        const PaletteEntry& e = state.table->palPalEntry[i];
        const PALETTEENTRY& w = systemBefore[i];
        // The static entries must repeat the system's own colours. The unary plus in the message
        // prints the bytes as numbers instead of characters.
        EXPECT_TRUE(e.peRed == w.peRed && e.peGreen == w.peGreen && e.peBlue == w.peBlue)
            << "table entry " << i << " is (" << +e.peRed << ", " << +e.peGreen << ", " << +e.peBlue
            << "), the system palette had " << DescribeEntry(w);
    }
    // AnimatePalette changes only entries that carry the reserved flag and passes over the others
    // without an error, so a missing flag would show up as a colour that stands still.
    for (int i = kStaticEntries; i < kLogicalEntries; ++i) {
        EXPECT_EQ(state.table->palPalEntry[i].peFlags, kReservedFlag) << "entry " << i << " cannot be animated";
    }

    const DWORD cycleId = GetThreadId(state.cycleThread);
    // The thread runs on its own time, so setup may return before the first step. Without the wait
    // the log could be empty and the loop below would check nothing.
    EXPECT_TRUE(PumpUntil([] { return AnimateCalls::Count() > 0; })) << "no AnimatePalette within " << kBoundedWaitMs << " ms";
    for (const AnimateCalls::Call& a : AnimateCalls::Calls()) {
        ASSERT_EQ(a.thread, cycleId) << "AnimatePalette called from another thread than the cycling one";
    }
}

TEST_F(PaletteDisplay, CyclingRotatesTheAnimatedEntriesOneLevelPerStepAndRepeatsAfterSixtyFour)
{
    bool succeeded = false;
    SetUpRecorded(succeeded);
    ASSERT_TRUE(succeeded);
    const PaletteTable& table = *state.table;

    // What the thread hands the platform: the cycling window of step t for
    // t = 1, 2, 3, ... over the animated entries only.
    ASSERT_TRUE(PumpUntil([] { return AnimateCalls::Count() >= kStepsToWatch; }))
        << "only " << AnimateCalls::Count() << " of " << kStepsToWatch << " steps within " << kBoundedWaitMs << " ms";
    // The thread goes on while the log is copied, so there may be more than 200 calls here; each
    // one logged is checked.
    const std::vector<AnimateCalls::Call> log = AnimateCalls::Calls();
    const DWORD cycleId = GetThreadId(state.cycleThread);
    for (size_t i = 0; i < log.size(); ++i) {
        const auto& [palette, start, count, entries] = log[i].args;
        // Steps count from 1, so log[0] is step 1 and log[199] is step 200.
        const uint32_t t = static_cast<uint32_t>(i) + 1;
        const auto* wantedWindow = reinterpret_cast<const PALETTEENTRY*>(&table.palPalEntry[CycleWindowStart(t)]);
        // The entries are compared by address, not by content: the thread has to pass a pointer
        // into the shared table itself. A start of 20 and a count of 192 cover entries 20 to 211.
        ASSERT_TRUE(log[i].thread == cycleId && palette == state.palette && start == static_cast<UINT>(kStaticEntries) &&
                    count == static_cast<UINT>(kAnimatedEntries) && entries == wantedWindow)
            << "step " << t << ": AnimatePalette(" << palette << ", " << start << ", " << count << ", table entry "
            << (reinterpret_cast<const PaletteEntry*>(entries) - table.palPalEntry) << ") on thread " << log[i].thread
            << "; wanted (" << state.palette << ", 20, 192, table entry " << CycleWindowStart(t)
            << ") on thread " << cycleId;
    }

    // What the logical palette then holds: always one whole table window, the
    // 20 static entries untouched, and a rotation that moves on.
    std::set<int> phases;
    for (int sample = 0; sample < kSamples; ++sample) {
        PALETTEENTRY animated[kAnimatedEntries];
        PALETTEENTRY fixed[kStaticEntries];
        // This read happens while the other thread animates. A result that matches no window would
        // mean that part of one step had been mixed with part of another.
        ASSERT_EQ(GetPaletteEntries(state.palette, kStaticEntries, kAnimatedEntries, animated),
                  static_cast<UINT>(kAnimatedEntries));
        ASSERT_EQ(GetPaletteEntries(state.palette, 0, kStaticEntries, fixed), static_cast<UINT>(kStaticEntries));
        const std::vector<int> found = MatchingWindows(table, animated);
        ASSERT_FALSE(found.empty()) << "sample " << sample << ": entries 20..211 are no table window; entry 20 is "
                                    << DescribeEntry(animated[0]);
        // One reading may match several windows; taking the first gives equal readings the same
        // number, so two different numbers prove that the colours moved.
        phases.insert(found.front());
        for (int i = 0; i < kStaticEntries; ++i) {
            ASSERT_TRUE(SameEntry(fixed[i], table.palPalEntry[i]))
                << "static entry " << i << " changed to " << DescribeEntry(fixed[i]) << ", wanted "
                << DescribeEntry(table.palPalEntry[i]);
        }
        // Gives the thread time to step on, so that the samples do not all see the same rotation.
        PumpFor(3);
    }
    EXPECT_GE(phases.size(), 2u) << "the logical palette did not move over " << kSamples << " samples";
}

TEST_F(PaletteDisplay, RestoreEndsTheThreadThenPutsUseColoursAndPalettesBack)
{
    bool succeeded = false;
    SetUpRecorded(succeeded);
    ASSERT_TRUE(succeeded);
    ASSERT_TRUE(PumpUntil([] { return AnimateCalls::Count() >= 10; })) << "the cycling thread does not run";
    // What a real display may leave while the static colours are off.
    WriteSystemColours(Disturbed(coloursBefore));
    // After a successful setup the use is static already, so it is turned off here, as the colours
    // are changed above, to make restore's own writes visible.
    SetPaletteUse(SYSPAL_NOSTATIC);
    // Restore clears the state, so the palette's handle is kept here for the checks that follow.
    const HPALETTE ours = state.palette;
    // A handle of the test's own can still be waited on after restore has cleared the one in the
    // state.
    HANDLE cycle = DuplicateThread(state.cycleThread);
    ASSERT_NE(cycle, nullptr);
    // Restore begins while a step is still under way: nothing may be put back
    // before that step is over and the thread has ended.
    ASSERT_TRUE(SlowDownAnimate(kSlowStepMs)) << "no step began within " << kBoundedWaitMs << " ms";

    std::vector<RecordedCall> calls = RestoreRecorded();
    const int stepsAtReturn = AnimateCalls::Count();
    // A wait of zero gives the thread no extra time: it must have ended by the time restore
    // returned.
    EXPECT_EQ(WaitForSingleObject(cycle, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "the cycling thread still runs";
    CloseHandle(cycle);
    EXPECT_EQ(CompareCalls(calls, FullRestore(ours)), "");
    if (!calls.empty()) {
        // Both numbers come from one counter and are taken as a call ends. If the last step got
        // 41, restore's first call may have 42 but not 40, which would mean it did not wait for
        // the step.
        EXPECT_LT(AnimateCalls::LastOrder(), calls.front().order)
            << "the last step ended after restore's first call (numbers in call order)";
    }
    // Steps that come late would raise the count during this pause.
    PumpFor(50);
    EXPECT_EQ(AnimateCalls::Count(), stepsAtReturn) << "AnimatePalette called after restore";
    ExpectDisplayPutBack(ours, "after restore");

    // A second restore finds nothing to undo: it writes no colour, selects and
    // deletes nothing.
    const SystemColours later = Disturbed(coloursBefore);
    // The colours are disturbed again so that a second write of the saved ones would show.
    WriteSystemColours(later);
    calls = RestoreRecorded();
    const std::vector<RecordedCall> onlyUse = {
        {Call::kSetSystemPaletteUse, Handle(s.screenDC), SYSPAL_STATIC, kAnyResult, 0}};
    EXPECT_EQ(CompareCalls(calls, onlyUse), "") << "second restore";
    EXPECT_EQ(DescribeColourDifference(ReadSystemColours(), later), "") << "second restore";
    EXPECT_EQ(SelectedPalette(s.screenDC), s.screenPrevious) << "second restore";
    EXPECT_EQ(SelectedPalette(s.memoryDC), s.memoryPrevious) << "second restore";
}

// A display that refuses palette entries: what RealizePalette answers decides.
static_assert(kMinRealizedEntries == 192, "the cases' 191 and 192 are one too few and exactly enough");
TEST_F(PaletteDisplay, SetUpFailsUnlessTheDisplayMapsOneHundredNinetyTwoEntries)
{
    const struct {
        const char* display;
        int64_t mapped;
        bool succeeds;
    } cases[] = {
        {"maps none", 0, false},
        {"has a 64-entry palette", 64, false},
        {"maps one entry too few", 191, false},
        {"fails the call", GDI_ERROR, false},
        {"maps exactly enough", 192, true},
    };
    for (const auto& c : cases) {
        Fresh();
        SetRefusedRealize(c.mapped);
        bool succeeded = false;
        SetUpRecorded(succeeded);
        SetRefusedRealize(-1);
        EXPECT_EQ(succeeded, c.succeeds) << "a display that " << c.display << " (real display " << LastRealRealize() << ")";
        const HPALETTE ours = state.palette;
        ASSERT_NE(ours, nullptr) << c.display;
        EXPECT_EQ(SelectedPalette(s.screenDC), ours) << c.display;
        EXPECT_EQ(SelectedPalette(s.memoryDC), ours) << c.display;
        if (!c.succeeds) {
            EXPECT_EQ(state.cycleThread, nullptr) << c.display << ": a cycling thread was started";
            EXPECT_EQ(PaletteUse(), static_cast<UINT>(SYSPAL_NOSTATIC))
                << c.display << ": the use stays no-static until restore";
            PumpFor(20);
            EXPECT_EQ(AnimateCalls::Count(), 0) << c.display << ": the palette was animated";
        } else {
            EXPECT_NE(state.cycleThread, nullptr) << c.display;
            EXPECT_EQ(PaletteUse(), static_cast<UINT>(SYSPAL_STATIC)) << c.display;
        }

        WriteSystemColours(Disturbed(coloursBefore));
        const std::vector<RecordedCall> calls = RestoreRecorded();
        EXPECT_EQ(CompareCalls(calls, FullRestore(ours)), "") << c.display;
        ExpectDisplayPutBack(ours, c.display);
    }
}

// Destruction before any erase or paint: the state was never set up.
TEST_F(PaletteDisplay, RestoreWithoutSetUpOnlySetsTheStaticUse)
{
    SetPaletteUse(SYSPAL_NOSTATIC);
    const SystemColours colours = Disturbed(coloursBefore);
    WriteSystemColours(colours);

    const std::vector<RecordedCall> calls = RestoreRecorded();
    const std::vector<RecordedCall> onlyUse = {
        {Call::kSetSystemPaletteUse, Handle(s.screenDC), SYSPAL_STATIC, kAnyResult, 0}};
    EXPECT_EQ(CompareCalls(calls, onlyUse), "");
    // The palette use means something only on a palette device. Elsewhere the call is still
    // expected above, but its effect cannot be read back.
    if (GetDeviceCaps(s.screenDC, RASTERCAPS) & RC_PALETTE) {
        EXPECT_EQ(PaletteUse(), static_cast<UINT>(SYSPAL_STATIC));
    }
    EXPECT_EQ(DescribeColourDifference(ReadSystemColours(), colours), "") << "a system colour was written";
    EXPECT_EQ(SelectedPalette(s.screenDC), s.screenPrevious);
    EXPECT_EQ(SelectedPalette(s.memoryDC), s.memoryPrevious);
    EXPECT_EQ(AnimateCalls::Count(), 0);
}

TEST_F(PaletteDisplay, ALaterWindowGetsTheSameTableAndAWorkingPalette)
{
    bool succeeded = false;
    SetUpRecorded(succeeded);
    ASSERT_TRUE(succeeded);
    const PaletteTable* first = state.table;
    HPALETTE ours = state.palette;
    RestorePalette(state, s.screenDC, s.memoryDC);
    ExpectDisplayPutBack(ours, "first window");

    Fresh();
    SetUpRecorded(succeeded);
    ASSERT_TRUE(succeeded) << "second window";
    // Compares addresses: the table outlives the state that pointed to it, and a second window
    // must be given the same one.
    EXPECT_EQ(state.table, first) << "the table was obtained again";
    // Fresh cleared the count, so these ten steps belong to the second window's thread.
    EXPECT_TRUE(PumpUntil([] { return AnimateCalls::Count() >= 10; })) << "second window: the palette does not turn";
    ours = state.palette;
    RestorePalette(state, s.screenDC, s.memoryDC);
    ExpectDisplayPutBack(ours, "second window");
}

TEST_F(PaletteDisplay, StopRequestLeftOutIsSuppliedAndOneNeverOpenedFailsSetUp)
{
    // Left out: setup brings its own, restore ends the thread with it and forgets it.
    Fresh();
    state.stop = nullptr;
    bool succeeded = false;
    SetUpRecorded(succeeded);
    ASSERT_TRUE(succeeded) << "without a stop request of the owner's";
    ASSERT_NE(state.stop, nullptr);
    EXPECT_TRUE(PumpUntil([] { return AnimateCalls::Count() >= 10; })) << "the palette does not turn";
    HANDLE cycle = DuplicateThread(state.cycleThread);
    const HPALETTE ours = state.palette;
    RestorePalette(state, s.screenDC, s.memoryDC);
    EXPECT_EQ(WaitForSingleObject(cycle, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "the cycling thread still runs";
    CloseHandle(cycle);
    // The pointer must not outlive restore, or the state would keep naming a stop request that has
    // served its purpose.
    EXPECT_EQ(state.stop, nullptr) << "restore kept its own stop request";
    ExpectDisplayPutBack(ours, "own stop request");

    // Never opened: no thread could be stopped, so nothing at all is done.
    Fresh();
    // Deliberately not passed to OpenStopRequest, unlike the fixture's own.
    StopRequest unopened;
    state.stop = &unopened;
    const std::vector<RecordedCall> calls = SetUpRecorded(succeeded);
    EXPECT_FALSE(succeeded) << "with a stop request that has no event";
    EXPECT_EQ(CompareCalls(calls, {}), "");
    // The refusal comes before the table is obtained and before any palette call, so this state
    // needs no restore.
    EXPECT_EQ(state.table, nullptr);
    EXPECT_EQ(state.cycleThread, nullptr);
}

}  // namespace
