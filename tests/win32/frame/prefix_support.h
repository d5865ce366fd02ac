#pragma once
// The password setting and the stand-in verifier as the frame tests put them in
// the private prefix, each put back afterwards (and by RepairPrefix after an
// interrupted run).
#include <windows.h>

#include <string>

#include "tests/win32/support/prefix_changes.h"

// The password setting on, and the stand-in verifier as the system's
// PASSWORD.CPL, for one test; both put back by the destructor (and, both
// being journaled, by the next run's RepairPrefix after an interrupted one).
class PasswordOn {
public:
    PasswordOn();
    ~PasswordOn();
    PasswordOn(const PasswordOn&) = delete;
    PasswordOn& operator=(const PasswordOn&) = delete;
    bool ready() const { return ready_; }

private:
    size_t changes_;  // journaled before
    bool ready_ = false;
};
// <this program's directory>\file
std::string ProgramDirectoryFile(const char* file);
bool VerifierLoaded();
