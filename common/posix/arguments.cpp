#include "common/posix/arguments.h"

std::optional<uint64_t> ParseDigits(std::string_view text, uint64_t base, uint64_t max)
{
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        uint64_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<uint64_t>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<uint64_t>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<uint64_t>(c - 'A' + 10);
        else return std::nullopt;
        if (value > (max - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

std::string NumberRange(uint64_t low, uint64_t high) { return std::to_string(low) + " to " + std::to_string(high); }

std::string WantWholeNumber(uint64_t low, uint64_t high) { return ": want a whole number from " + NumberRange(low, high); }
