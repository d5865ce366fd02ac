#pragma once
// Which mode the command-line tail asks for. Platform-free, so every row of the
// switch table is tested natively; WinMain only acts on the decision.
#include <cstdint>

enum class SaverMode {
    ConfigureNoOwner,    // empty command line
    ConfigureOwned,      // C: the foreground window owns the box
    FullScreen,          // S
    Preview,             // P or L, window number in rest
    PasswordChange,      // A, window number in rest
    Unrecognised,        // exit status -1
};

struct CommandDecision {
    SaverMode mode;
    const char* rest;  // Preview and PasswordChange: the text after the letter and its spaces
};

CommandDecision DecideCommand(const char* commandLine);

// The tail of a whole command line as the platform's start-up hands it to
// WinMain: past the program name (quoted or not) and the blanks and control
// characters after it. Bytes of 0x80 and above are text, never blanks.
const char* CommandTail(const char* wholeLine);

// Decimal digits from the start of text, 32-bit wrapping; 0 when there are none.
uint32_t ParseWindowNumber(const char* text);
