#pragma once
// How the POSIX programs end on a failure: one line on stderr, "PROGRAM:
// MESSAGE", and the status of the Unix tradition's small tools.
#include <string_view>

constexpr int kExitFailed = 1;        // the run could not be done
constexpr int kExitBadArguments = 2;  // a usage error, before anything was done

// Prints the line and returns status, for `return Fail(...)` from main.
int Fail(std::string_view program, std::string_view message, int status);
