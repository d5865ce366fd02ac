#pragma once
// The field's arithmetic must round every operation to IEEE double. On an x87
// unit running at 64-bit precision (MinGW sets it so on the main thread) a
// product such as 0.7 * 10 is truncated before it is rounded, giving 6, not 7.

// Sets the calling thread's x87 precision control to 53 bits. Every thread that
// evaluates the field calls it first; a no-op where doubles live in SSE registers.
void UseDoublePrecision();

// True when the calling thread's arithmetic rounds to double (always, off x87).
bool UsesDoublePrecision();
