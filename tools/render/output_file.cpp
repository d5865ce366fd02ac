#include "tools/render/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/posix/signals.h"
#include "common/printable.h"

namespace {

constexpr mode_t kCreateMode = 0666;  // before the umask, as fopen would create it
// Signals that end the tool: the temporary file goes first.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The temporary file an interrupt must remove; one output is open at a time.
char gPendingTemporary[4096];
volatile sig_atomic_t gHasPending = 0;

constexpr char kQuitLine[] = "fenwarth-render: quit (SIGQUIT), nothing written\n";

// SIGQUIT is a request to stop, not a fault to dump: it ends the tool as a
// failure does, with a line and status 1. The others end it by their signal.
void RemovePendingAndDie(int signal)
{
    if (gHasPending) unlink(gPendingTemporary);
    if (signal == SIGQUIT) {
        const ssize_t written = write(STDERR_FILENO, kQuitLine, sizeof kQuitLine - 1);
        static_cast<void>(written);
        _exit(1);
    }
    EndBySignal(signal);
}

// Called with the interrupts blocked, so that none finds half a name.
void SetPending(const std::string& temporary)
{
    gHasPending = 0;
    if (temporary.size() < sizeof gPendingTemporary) {
        std::memcpy(gPendingTemporary, temporary.c_str(), temporary.size() + 1);
        gHasPending = 1;
    }
}

void ClearPending() { gHasPending = 0; }

sigset_t Interrupts()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kInterrupts) sigaddset(&set, signal);
    return set;
}

std::string DirectoryOf(const std::string& path)
{
    const std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? "." : parent;
}

}  // namespace

std::string CannotWrite(const std::string& path, const std::string& why)
{
    return "cannot write " + Quoted(path) + ": " + why;
}

void GuardOutputsFromSignals()
{
    // Past a file-size limit a write then fails, and says so, instead of the
    // signal ending the tool silently.
    std::signal(SIGXFSZ, SIG_IGN);
    CatchUnlessIgnored(kInterrupts, &RemovePendingAndDie);
}

bool OutputLooksWritable(const std::string& path, std::string& error)
{
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        error = CannotWrite(path, "it is a directory");
        return false;
    }
    const std::string directory = DirectoryOf(path);
    if (stat(directory.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        error = CannotWrite(path, std::strerror(ENOTDIR));
        return false;
    }
    if (access(directory.c_str(), W_OK | X_OK) != 0) {
        error = CannotWrite(path, std::strerror(errno));
        return false;
    }
    return true;
}

OutputFile::~OutputFile() { AbandonOutput(*this); }

bool OpenOutput(OutputFile& output, const std::string& path, std::string& error)
{
    output.path = path;
    output.temporary = DirectoryOf(path) + "/.fenwarth-render-XXXXXX";
    const sigset_t interrupts = Interrupts();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &interrupts, &before);
    const int fd = mkstemp(output.temporary.data());
    const int openError = errno;
    if (fd >= 0) SetPending(output.temporary);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) {
        error = CannotWrite(path, std::strerror(openError));
        output.temporary.clear();
        return false;
    }
    // mkstemp makes the file private; give it the permissions a plain create would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, kCreateMode & ~mask);
    output.file = fdopen(fd, "wb");
    if (output.file == nullptr) {
        error = CannotWrite(path, std::strerror(errno));
        close(fd);
        AbandonOutput(output);
        return false;
    }
    return true;
}

bool CommitOutput(OutputFile& output, std::string& error)
{
    const bool flushed = std::fflush(output.file) == 0 && std::ferror(output.file) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(output.file) == 0;
    const int closeError = errno;
    output.file = nullptr;
    if (!flushed || !closed) {
        error = CannotWrite(output.path, std::strerror(!flushed ? flushError : closeError));
        AbandonOutput(output);
        return false;
    }
    if (std::rename(output.temporary.c_str(), output.path.c_str()) != 0) {
        error = CannotWrite(output.path, std::strerror(errno));
        AbandonOutput(output);
        return false;
    }
    ClearPending();
    output.temporary.clear();
    return true;
}

void AbandonOutput(OutputFile& output)
{
    if (output.file != nullptr) {
        std::fclose(output.file);
        output.file = nullptr;
    }
    if (!output.temporary.empty()) {
        ClearPending();
        unlink(output.temporary.c_str());
        output.temporary.clear();
    }
}
