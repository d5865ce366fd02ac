#pragma once
// Text from outside (an argument, an environment value, a path) as it may be
// echoed in a one-line message: a newline, a tab, any other control byte and
// DEL become visible escapes, and a backslash is doubled so that the escapes
// read back unambiguously. Bytes from 0x80 on pass through, so UTF-8 names stay
// readable. A long value is cut, as the page cuts its values, so that a huge
// argument still gives a line a person can read.
#include <cstddef>
#include <string>
#include <string_view>

// Of a value, the bytes shown before the cut.
constexpr size_t kShownValueBytes = 64;

// "\n", "\t", "\\" for those three; "\xHH" (two lowercase hex digits) for the
// other bytes below 0x20 and for 0x7F. Beyond kShownValueBytes the rest becomes
// an ellipsis (U+2026), the cut moved back so as not to split a UTF-8 character.
std::string PrintableText(std::string_view text);

// 'TEXT' printable, as every message quotes a value from outside.
std::string Quoted(std::string_view text);
