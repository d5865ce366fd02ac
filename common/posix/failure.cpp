#include "common/posix/failure.h"

#include <cstdio>

int Fail(std::string_view program, std::string_view message, int status)
{
    Warn(program, message);
    return status;
}

void Warn(std::string_view program, std::string_view message)
{
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program.size()), program.data(),
                 static_cast<int>(message.size()), message.data());
}
