#pragma once
// One holder at a time of a name in a folder: an advisory lock (flock) on a
// file there, which the kernel lets go of when its holder ends however it ends,
// so a holder that crashed never keeps the next one out. The file is made 0600
// and never reached through a symbolic link; its holder removes it as it lets
// go, so nothing is left behind by a holder that ends as it should.
#include <string>

struct InstanceLock {
    int fd = -1;  // -1: not held
    std::string path;
};

enum class LockTaken {
    Held,
    HeldElsewhere,  // another holder has it now
    Unavailable,    // no file to lock (no folder, a name too long, not a regular file, ...)
};

// Tries once, without waiting; the lock is lock's when Held.
LockTaken TakeInstanceLock(const std::string& folder, const std::string& name, InstanceLock& lock);

// Removes the file and lets go; nothing when not held.
void ReleaseInstanceLock(InstanceLock& lock);
