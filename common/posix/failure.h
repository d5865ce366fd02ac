#pragma once
// How the POSIX programs end and tell of a failure: the exit statuses of the
// Unix tradition's small tools, and one line on stderr, "PROGRAM: MESSAGE":
// Fail for a failure that ends the run, Warn for one the run goes on after.
#include <string_view>

constexpr int kExitEnded = 0;         // the run ended as it should
constexpr int kExitFailed = 1;        // the run could not be done
constexpr int kExitBadArguments = 2;  // a usage error, before anything was done

// Prints the line and returns status, for `return Fail(...)` from main.
int Fail(std::string_view program, std::string_view message, int status);

// Prints the line; the run goes on.
void Warn(std::string_view program, std::string_view message);
