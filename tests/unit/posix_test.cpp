// What the POSIX programs share (common/posix/), on the host.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/posix/arguments.h"
#include "common/posix/clock.h"
#include "common/posix/event_wait.h"
#include "common/posix/failure.h"
#include "common/posix/instance_lock.h"
#include "common/posix/signals.h"

// The limit is inclusive, and overflow must be noticed while the digits are added up:
// 18446744073709551616 is 2^64 and would wrap to 0, which looks like a valid value. The value
// column of a refused text is not read.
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
            // Compares the optionals themselves, so both must refuse the text or both give the
            // same number.
            EXPECT_EQ(ParseDecimal(c.text, c.max), value) << "'" << c.text << "'";
        }
    }
}

TEST(ArgumentWords, NameTheRangeFromTheConstants)
{
    EXPECT_EQ(NumberRange(0, kMaxSeed), "0 to 4294967295");
    // The wanted text brings its own colon and space, so a caller puts it straight after its
    // complaint.
    EXPECT_EQ("bad seed 'z'" + WantWholeNumber(0, kMaxSeed), "bad seed 'z': want a whole number from 0 to 4294967295");
    // The type argument is the value a successful parse would have carried; a failure carries the
    // message in its place.
    const auto failed = ParseFailure<int>("bad");
    EXPECT_EQ(failed.outcome, ParseOutcome::Error);
    EXPECT_EQ(failed.error, "bad");
}

TEST(FailAndWarn, SayOneLineNamingTheProgram)
{
    // Capturing has to start before the first line is written; reading the captured text ends it,
    // so both lines are compared at once.
    testing::internal::CaptureStderr();
    // Fail hands back the status it was given and does not exit, which lets a caller return it
    // from main.
    const int status = Fail("fenwarth", "cannot open display ':9'", kExitBadArguments);
    Warn("fenwarth", "no memory for a 8 x 8 area: it stays empty");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "fenwarth: cannot open display ':9'\nfenwarth: no memory for a 8 x 8 area: it stays empty\n");
    EXPECT_EQ(status, kExitBadArguments) << "the status given";
}

namespace {
// The type that C and C++ allow a signal handler to write; volatile makes the test read it afresh
// after the raise.
volatile sig_atomic_t gCaught = 0;
void NoteCaught(int signal) { gCaught = signal; }
}  // namespace

TEST(CatchUnlessIgnored, CatchesWhatWasNotIgnoredAndLeavesTheIgnoredAlone)
{
    // Both dispositions are set before the call under test, because it decides by what it finds.
    // Being started with a signal ignored is what nohup does with SIGHUP.
    signal(SIGUSR1, SIG_IGN);
    signal(SIGUSR2, SIG_DFL);
    const int signals[] = {SIGUSR1, SIGUSR2};
    CatchUnlessIgnored(signals, &NoteCaught);
    struct sigaction now {};
    // With no new action given, sigaction only reports the current one.
    sigaction(SIGUSR1, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN) << "SIGUSR1 was ignored at start";
    gCaught = 0;
    // In the calling thread raise returns after the handler has run, so the result can be read at
    // once. Had nothing been installed, the default action would end the test program here.
    raise(SIGUSR2);
    EXPECT_EQ(gCaught, SIGUSR2);
    // Dispositions belong to the whole process and would otherwise carry over into the tests that
    // follow.
    signal(SIGUSR1, SIG_DFL);
    signal(SIGUSR2, SIG_DFL);
}

namespace {
// Unlike SIG_IGN, a handler that does nothing still interrupts a blocking call, which is the case
// the wait has to survive.
void Ignore(int) {}
}  // namespace

// A wait ends for the connection, for the time or for a stop signal, which it
// names once; SIGHUP ignored at start stays ignored, and another signal's
// interruption does not end it.
TEST(WaitForConnection, EndsForTheConnectionTheTimeOrAStopSignal)
{
    // Has to come before the watch is set up, since that is when an ignored signal is left alone.
    signal(SIGHUP, SIG_IGN);
    ASSERT_TRUE(WatchStopSignals());
    int connection[2];
    ASSERT_EQ(pipe(connection), 0);
    // A time of 0 only looks and returns at once.
    Woken woken = WaitForConnection(connection[0], POLLIN, 0);
    EXPECT_EQ(woken.signal, 0);
    EXPECT_EQ(woken.events, 0) << "nothing has come";
    raise(SIGHUP);
    EXPECT_EQ(WaitForConnection(connection[0], POLLIN, 0).signal, 0) << "SIGHUP was ignored at start, yet it was caught";

    // This byte is never read, so the pipe stays readable and the endless waits below cannot hang
    // on it.
    ASSERT_EQ(write(connection[1], "x", 1), 1);
    EXPECT_EQ(WaitForConnection(connection[0], POLLIN, kWaitForever).events & POLLIN, POLLIN);
    // Raised before the wait begins: the signal must be remembered, and named ahead of the
    // connection that is ready as well.
    raise(SIGTERM);
    EXPECT_EQ(WaitForConnection(connection[0], POLLIN, kWaitForever).signal, SIGTERM) << "before the connection";
    woken = WaitForConnection(connection[0], POLLIN, kWaitForever);
    EXPECT_EQ(woken.signal, 0) << "one signal, one wait";
    EXPECT_EQ(woken.events & POLLIN, POLLIN);

    // Signals that come while it waits: another one first, then a stop signal.
    signal(SIGUSR1, Ignore);
    // The signals are aimed at this thread; sent to the process, they could be delivered to the
    // sender and leave the wait undisturbed.
    const pthread_t waiter = pthread_self();
    std::thread sender([waiter] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pthread_kill(waiter, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pthread_kill(waiter, SIGINT);
    });
    // A negative descriptor is one that poll passes over, so just the time or a signal can end
    // this wait. SIGUSR1 arrives after about 20 ms and must not end it, SIGINT about 20 ms later
    // must. The minute is a bound for a failing run.
    woken = WaitForConnection(-1, POLLIN, 60000);
    sender.join();
    EXPECT_EQ(woken.signal, SIGINT) << "a wait on no connection ended otherwise";
    EXPECT_EQ(WaitForConnection(-1, POLLIN, 1).signal, 0) << "the time alone";

    close(connection[0]);
    close(connection[1]);
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) signal(s, SIG_DFL);
}

namespace {
void EndFromHandler(int signal) { EndBySignal(signal); }
}  // namespace

// Called in the open or from inside the signal's own handler (where it is
// blocked), the process ends by the signal, as its parent sees it.
TEST(EndBySignal, TheProcessEndsByTheSignalItself)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (const bool fromHandler : {false, true}) {
            // Each case needs a process of its own, as success means that it dies.
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (fromHandler) {
                    const int caught[] = {signal};
                    CatchUnlessIgnored(caught, &EndFromHandler);
                    raise(signal);
                } else {
                    EndBySignal(signal);
                }
                // An ordinary exit makes the parent's check fail. _exit also skips the exit
                // handlers and buffered output inherited from the test program.
                _exit(0);  // not reached when it works
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status)) << "signal " << signal << (fromHandler ? " from its handler" : "")
                                             << ": status " << status;
            // The signal number has a meaning only when a signal ended the child.
            if (WIFSIGNALED(status)) {
                EXPECT_EQ(WTERMSIG(status), signal);
            }
        }
    }
}

namespace {

// A fresh folder for one test, removed with all that is left in it when the test ends, also after
// a failed ASSERT.
struct Folder {
    std::string path;
    Folder()
    {
        // A writable array, because mkdtemp replaces the X's in place.
        char name[] = "/tmp/fenwarth-lock-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    bool Has(const std::string& name) const
    {
        struct stat st {};
        // lstat looks at the entry itself, so a link that points nowhere still counts as present.
        return lstat((path + "/" + name).c_str(), &st) == 0;
    }
};

}  // namespace

// One holder at a time, however the last one ended; a file left by one that
// was killed is taken over, one that ended well leaves none.
TEST(InstanceLock, OneHolderAtATimeAndNothingLeft)
{
    // Declared first and so destroyed last, after the locks that live inside it.
    const Folder folder;
    InstanceLock first;
    ASSERT_EQ(TakeInstanceLock(folder.path, "saver.lock", first), LockTaken::Held);
    struct stat st {};
    ASSERT_EQ(stat(first.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    InstanceLock second;
    // Refused even within one process. Classic fcntl record locks would not do here: they belong
    // to the process and would let it in twice.
    EXPECT_EQ(TakeInstanceLock(folder.path, "saver.lock", second), LockTaken::HeldElsewhere);
    // A refused attempt leaves no descriptor behind, so the same object can be used for the later
    // attempts.
    EXPECT_EQ(second.fd, -1);
    InstanceLock other;
    EXPECT_EQ(TakeInstanceLock(folder.path, "other.lock", other), LockTaken::Held) << "another name is another lock";
    ReleaseInstanceLock(other);
    ReleaseInstanceLock(first);
    EXPECT_FALSE(folder.Has("saver.lock")) << "the file is left behind";

    // Made before the fork so that both processes share it. The parent's read blocks until the
    // child has tried for the lock, which puts the two in order without sleeping.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        InstanceLock held;
        // The child reports by one byte, because an assertion failing there would not reach the
        // parent's results.
        const char said = TakeInstanceLock(folder.path, "saver.lock", held) == LockTaken::Held ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = write(ready[1], &said, 1);
        // Keeps the lock held until the parent kills the child.
        pause();
        _exit(0);
    }
    char said = 0;
    ASSERT_EQ(read(ready[0], &said, 1), 1);
    EXPECT_EQ(said, 'y');
    EXPECT_EQ(TakeInstanceLock(folder.path, "saver.lock", second), LockTaken::HeldElsewhere) << "held by another process";
    // SIGKILL cannot be caught, so the child gets no chance to release the lock or remove the
    // file.
    kill(holder, SIGKILL);
    // Waits until the child is really gone; kill returns earlier, and the lock might still be held
    // at the next attempt.
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(folder.Has("saver.lock")) << "a killed holder cannot remove its file";
    EXPECT_EQ(TakeInstanceLock(folder.path, "saver.lock", second), LockTaken::Held) << "after its holder was killed";
    ReleaseInstanceLock(second);
    EXPECT_FALSE(folder.Has("saver.lock"));
    close(ready[0]);
    close(ready[1]);
}

// What cannot be a lock file is none, at once: the caller goes on without it.
TEST(InstanceLock, NothingButAFileOfItsOwnIsTaken)
{
    const Folder folder;
    const std::string target = folder.path + "/target";
    // The link's target does not exist, so opening it for creation would make the file, and the
    // last check of this test would find it.
    ASSERT_EQ(symlink(target.c_str(), (folder.path + "/link.lock").c_str()), 0);
    ASSERT_EQ(mkfifo((folder.path + "/fifo.lock").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((folder.path + "/folder.lock").c_str(), 0700), 0);
    const struct {
        std::string folder;
        std::string name;
    } cases[] = {
        {folder.path, "link.lock"},  // not followed: nothing is made where it points
        {folder.path, "fifo.lock"},  // opened without waiting for a writer
        {folder.path, "folder.lock"},
        {folder.path + "/missing", "saver.lock"},
        {"", "saver.lock"},  // no runtime folder
        {folder.path, std::string(300, 'w')},  // longer than a file name can be
        {folder.path, "a/b"},
        {folder.path, ""},
    };
    for (const auto& c : cases) {
        // A new object for each case, so that the -1 below comes from this attempt.
        InstanceLock lock;
        EXPECT_EQ(TakeInstanceLock(c.folder, c.name, lock), LockTaken::Unavailable) << c.folder << " " << c.name;
        EXPECT_EQ(lock.fd, -1);
    }
    EXPECT_FALSE(folder.Has("target")) << "the link was followed";
}
