#include "frame/command_line.h"

namespace {
const char* SkipSpaces(const char* p)
{
    while (*p == ' ') ++p;
    return p;
}
}

CommandDecision DecideCommand(const char* commandLine)
{
    for (const char* p = commandLine;; ++p) {
        switch (*p) {
        case '\0':
            return {SaverMode::ConfigureNoOwner, p};
        case ' ':
        case '-':
        case '/':
            continue;
        case 'S':
        case 's':
            return {SaverMode::FullScreen, p + 1};
        case 'P':
        case 'p':
        case 'L':
        case 'l':
            return {SaverMode::Preview, SkipSpaces(p + 1)};
        case 'C':
        case 'c':
            return {SaverMode::ConfigureOwned, p + 1};
        case 'A':
        case 'a':
            return {SaverMode::PasswordChange, SkipSpaces(p + 1)};
        default:
            return {SaverMode::Unrecognised, p};
        }
    }
}

const char* CommandTail(const char* wholeLine)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(wholeLine);
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p == '"') ++p;
    } else {
        while (*p > ' ') ++p;
    }
    while (*p && *p <= ' ') ++p;
    return reinterpret_cast<const char*>(p);
}

uint32_t ParseWindowNumber(const char* text)
{
    uint32_t value = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10u + static_cast<uint32_t>(*p - '0');
    }
    return value;
}
