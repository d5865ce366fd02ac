#include "common/posix/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kLockMode = 0600;
// A holder may remove the file between the open and the lock; a few tries
// outlast any holder's letting go.
constexpr int kAttempts = 3;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

LockTaken TakeInstanceLock(const std::string& folder, const std::string& name, InstanceLock& lock)
{
    lock = InstanceLock{};
    if (folder.empty() || name.empty() || name.find('/') != std::string::npos) return LockTaken::Unavailable;
    const std::string path = folder + "/" + name;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // O_NONBLOCK: a FIFO planted under the name must not hold the open.
        const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kLockMode);
        if (fd < 0) return LockTaken::Unavailable;
        struct stat opened {};
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            close(fd);
            return LockTaken::Unavailable;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            return error == EWOULDBLOCK ? LockTaken::HeldElsewhere : LockTaken::Unavailable;
        }
        // Locked after its holder removed it, the file is no longer the name's: try the new one.
        struct stat named {};
        if (lstat(path.c_str(), &named) == 0 && SameFile(named, opened)) {
            lock = InstanceLock{fd, path};
            return LockTaken::Held;
        }
        close(fd);
    }
    return LockTaken::Unavailable;
}

void ReleaseInstanceLock(InstanceLock& lock)
{
    if (lock.fd < 0) return;
    // Removed while still held, so that whoever locks the old file next sees it gone.
    unlink(lock.path.c_str());
    close(lock.fd);
    lock = InstanceLock{};
}
