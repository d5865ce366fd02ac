// FENWARTH.SCR's start-up, in place of the C runtime's. It takes on three of the
// runtime's duties: the entry point, the command-line tail WinMain is handed
// (the same raw tail WinMain decides on), and the exit status, through
// ExitProcess. It also gives the two routines the compiler may call on its own,
// memcpy and memset, for copies and clears of whole records.
//
// Left out on purpose, since nothing of ours needs them: static constructors and
// destructors (there are none; check_binary.py fails the build's tests if one
// appears), atexit, a heap, C++ exceptions and type information, thread-local
// storage of the compiler's (the generator uses a platform TLS slot), stdio, the
// x87 control word (each thread that computes the field sets its own), and the
// nCmdShow of the start-up information, which a saver never uses.
#include <windows.h>

#include <cstddef>

#include "frame/command_line.h"

// The compiler's own calls; rep movsb and rep stosb are the shortest code for
// them and run on every processor since the 8086.
extern "C" void* memcpy(void* destination, const void* source, size_t size)
{
    void* d = destination;
    asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(size) : : "memory");
    return destination;
}

extern "C" void* memset(void* destination, int value, size_t size)
{
    void* d = destination;
    asm volatile("rep stosb" : "+D"(d), "+c"(size) : "a"(value) : "memory");
    return destination;
}

extern "C" void FenwarthStart()
{
    char* tail = const_cast<char*>(CommandTail(GetCommandLineA()));
    ExitProcess(static_cast<UINT>(WinMain(GetModuleHandleA(nullptr), nullptr, tail, SW_SHOWDEFAULT)));
}
