#pragma once
// How the POSIX programs tell of a failure, one line on stderr, "PROGRAM:
// MESSAGE": Fail for one that ends the run, with the status of the Unix
// tradition's small tools, Warn for one the run goes on after.
#include <string_view>

constexpr int kExitFailed = 1;        // the run could not be done
constexpr int kExitBadArguments = 2;  // a usage error, before anything was done

// Prints the line and returns status, for `return Fail(...)` from main.
int Fail(std::string_view program, std::string_view message, int status);

// Prints the line; the run goes on.
void Warn(std::string_view program, std::string_view message);
