#pragma once
// Text from outside (an argument, an environment value) as it may be echoed in
// a one-line message: a newline, a tab, any other control byte and DEL become
// visible escapes, and a backslash is doubled so that the escapes read back
// unambiguously. Bytes from 0x80 on pass through, so UTF-8 names stay readable.
#include <string>
#include <string_view>

// "\n", "\t", "\\" for those three; "\xHH" (two lowercase hex digits) for the
// other bytes below 0x20 and for 0x7F.
std::string PrintableText(std::string_view text);
