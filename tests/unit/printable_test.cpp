#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/printable.h"

TEST(PrintableText, EscapesWhatWouldBreakTheLineAndNothingElse)
{
    using namespace std::string_view_literals;
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"", ""},
        {"-seed 42 ~!\"'", "-seed 42 ~!\"'"},
        {"one\ntwo", "one\\ntwo"},
        {"\tx\t", "\\tx\\t"},
        {"C:\\dir\\n", "C:\\\\dir\\\\n"},  // a backslash before an n stays readable as such
        {"a\rb", "a\\x0db"},
        {"\x1b[2J", "\\x1b[2J"},
        {"\x7f", "\\x7f"},
        {"nul\0in"sv, "nul\\x00in"},
        {"\x01\x1f ", "\\x01\\x1f "},
        {"caf\xc3\xa9 \xe6\x97\xa5", "caf\xc3\xa9 \xe6\x97\xa5"},  // UTF-8 as it came
        {"\x80\xff", "\x80\xff"},
    };
    for (const auto& c : cases) EXPECT_EQ(PrintableText(c.in), c.out) << "of \"" << PrintableText(c.in) << "\"";
}

TEST(PrintableText, EveryByteBelowSpaceAndDeleteIsEscaped)
{
    for (int byte = 0; byte < 256; ++byte) {
        const std::string out = PrintableText(std::string(1, static_cast<char>(byte)));
        const bool control = byte < 0x20 || byte == 0x7F;
        EXPECT_EQ(out.size() != 1, control || byte == '\\') << "byte " << byte;
        for (const char c : out) {
            const auto b = static_cast<unsigned char>(c);
            EXPECT_FALSE(b < 0x20 || b == 0x7F) << "byte " << byte << " left a control byte";
        }
    }
}
