#include "common/float_precision.h"

#if defined(__i386__) && !defined(__SSE2_MATH__)
#define FENWARTH_X87 1
#endif

namespace {
#ifdef FENWARTH_X87
constexpr unsigned short kPrecisionMask = 0x0300;
constexpr unsigned short kPrecision53 = 0x0200;
#endif
}

void UseDoublePrecision()
{
#ifdef FENWARTH_X87
    unsigned short control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control)::"memory");
    control = static_cast<unsigned short>((control & ~kPrecisionMask) | kPrecision53);
    __asm__ volatile("fldcw %0" ::"m"(control) : "memory");
#endif
}

bool UsesDoublePrecision()
{
#ifdef FENWARTH_X87
    unsigned short control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control)::"memory");
    return (control & kPrecisionMask) == kPrecision53;
#else
    return true;
#endif
}
