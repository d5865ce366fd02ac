#pragma once
// What the POSIX programs' command lines share: whole numbers in plain digits,
// the result of a parse, and the words of its one-line errors (a value in them
// is quoted by common/printable.h). Parsing only: nothing here prints or opens
// anything.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class ParseOutcome { Run, Help, Version, Error };

template <typename Options>
struct ParseResult {
    ParseOutcome outcome = ParseOutcome::Run;
    Options options;
    std::string error;  // one line naming the bad argument, for ParseOutcome::Error
};

template <typename Options>
ParseResult<Options> ParseFailure(std::string message)
{
    ParseResult<Options> result;
    result.outcome = ParseOutcome::Error;
    result.error = std::move(message);
    return result;
}

// Digits of the base (10, or 16 in either case) and nothing else: no sign, no
// blanks, no prefix; none when empty or above max.
std::optional<uint64_t> ParseDigits(std::string_view text, uint64_t base, uint64_t max);
inline std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t max) { return ParseDigits(text, 10, max); }

// "LOW to HIGH", the range every count and number names.
std::string NumberRange(uint64_t low, uint64_t high);
// ": want a whole number from LOW to HIGH", after an error's quoted argument.
std::string WantWholeNumber(uint64_t low, uint64_t high);
