// What the POSIX programs share (common/posix/), on the host.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "common/posix/arguments.h"
#include "common/posix/clock.h"
#include "common/posix/failure.h"
#include "common/posix/signals.h"

TEST(ParseDigits, TakesPlainDigitsOfTheBaseUpToTheLimit)
{
    const struct {
        const char* text;
        uint64_t base;
        uint64_t max;
        bool valid;
        uint64_t value;
    } cases[] = {
        {"0", 10, kMaxSeed, true, 0},
        {"4294967295", 10, kMaxSeed, true, kMaxSeed},
        {"4294967296", 10, kMaxSeed, false, 0},
        {"0004294967295", 10, kMaxSeed, true, kMaxSeed},  // leading zeros are digits too
        {"18446744073709551615", 10, UINT64_MAX, true, UINT64_MAX},
        {"18446744073709551616", 10, UINT64_MAX, false, 0},
        {"99999999999999999999999", 10, UINT64_MAX, false, 0},
        {"", 10, kMaxSeed, false, 0},
        {"-1", 10, kMaxSeed, false, 0},
        {"+1", 10, kMaxSeed, false, 0},
        {" 1", 10, kMaxSeed, false, 0},
        {"1 ", 10, kMaxSeed, false, 0},
        {"12x", 10, kMaxSeed, false, 0},
        {"ff", 10, kMaxSeed, false, 0},
        {"fF09", 16, 0xFFFF, true, 0xFF09},
        {"10000", 16, 0xFFFF, false, 0},
        {"0x10", 16, 0xFFFF, false, 0},  // the prefix is the caller's
        {"g", 16, 0xFFFF, false, 0},
    };
    for (const auto& c : cases) {
        const auto value = ParseDigits(c.text, c.base, c.max);
        ASSERT_EQ(value.has_value(), c.valid) << "'" << c.text << "' in base " << c.base;
        if (c.valid) {
            EXPECT_EQ(*value, c.value) << "'" << c.text << "'";
        }
        if (c.base == 10) {
            EXPECT_EQ(ParseDecimal(c.text, c.max), value) << "'" << c.text << "'";
        }
    }
}

TEST(ArgumentWords, NameTheRangeFromTheConstants)
{
    EXPECT_EQ(Quoted("-x"), "'-x'");
    EXPECT_EQ(NumberRange(0, kMaxSeed), "0 to 4294967295");
    EXPECT_EQ("bad seed " + Quoted("z") + WantWholeNumber(0, kMaxSeed),
              "bad seed 'z': want a whole number from 0 to 4294967295");
    const auto failed = ParseFailure<int>("bad");
    EXPECT_EQ(failed.outcome, ParseOutcome::Error);
    EXPECT_EQ(failed.error, "bad");
}

TEST(Fail, PrintsOneLineNamingTheProgramAndReturnsTheStatus)
{
    testing::internal::CaptureStderr();
    const int status = Fail("fenwarth", "cannot open display ':9'", kExitFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "fenwarth: cannot open display ':9'\n");
    EXPECT_EQ(status, 1);
    static_assert(kExitFailed == 1 && kExitBadArguments == 2, "the Unix tradition's statuses");
}

namespace {
volatile sig_atomic_t gCaught = 0;
void NoteCaught(int signal) { gCaught = signal; }
}  // namespace

TEST(CatchUnlessIgnored, CatchesWhatWasNotIgnoredAndLeavesTheIgnoredAlone)
{
    signal(SIGUSR1, SIG_IGN);
    signal(SIGUSR2, SIG_DFL);
    const int signals[] = {SIGUSR1, SIGUSR2};
    CatchUnlessIgnored(signals, &NoteCaught);
    struct sigaction now {};
    sigaction(SIGUSR1, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN) << "SIGUSR1 was ignored at start";
    gCaught = 0;
    raise(SIGUSR2);
    EXPECT_EQ(gCaught, SIGUSR2);
    signal(SIGUSR1, SIG_DFL);
    signal(SIGUSR2, SIG_DFL);
}

// SIGHUP ignored at start stays ignored; SIGTERM makes the pipe readable.
TEST(WatchStopSignals, AStopSignalMakesThePipeReadable)
{
    signal(SIGHUP, SIG_IGN);
    const int fd = WatchStopSignals();
    ASSERT_GE(fd, 0);
    pollfd watched{fd, POLLIN, 0};
    EXPECT_EQ(poll(&watched, 1, 0), 0) << "readable before any signal";
    raise(SIGHUP);
    EXPECT_EQ(poll(&watched, 1, 0), 0) << "SIGHUP was ignored at start, yet it was caught";
    raise(SIGTERM);
    ASSERT_EQ(poll(&watched, 1, 0), 1) << "SIGTERM did not reach the pipe";
    char byte = 0;
    EXPECT_EQ(read(fd, &byte, 1), 1);
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
}
