#include "tools/render/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kCreateMode = 0666;  // before the umask, as fopen would create it
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary file an interrupt must remove; one output is open at a time.
char gPendingTemporary[4096];
volatile sig_atomic_t gHasPending = 0;

void RemovePendingAndDie(int signal)
{
    if (gHasPending) unlink(gPendingTemporary);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void SetPending(const std::string& temporary)
{
    gHasPending = 0;
    if (temporary.size() < sizeof gPendingTemporary) {
        std::memcpy(gPendingTemporary, temporary.c_str(), temporary.size() + 1);
        gHasPending = 1;
    }
    for (const int signal : kInterrupts) std::signal(signal, &RemovePendingAndDie);
}

void ClearPending() { gHasPending = 0; }

std::string DirectoryOf(const std::string& path)
{
    const std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? "." : parent;
}

}  // namespace

std::string CannotWrite(const std::string& path, const std::string& why)
{
    return "cannot write '" + path + "': " + why;
}

bool OutputLooksWritable(const std::string& path, std::string& error)
{
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        error = CannotWrite(path, "it is a directory");
        return false;
    }
    const std::string directory = DirectoryOf(path);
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
    const int fd = mkstemp(output.temporary.data());
    if (fd < 0) {
        error = CannotWrite(path, std::strerror(errno));
        output.temporary.clear();
        return false;
    }
    SetPending(output.temporary);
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
