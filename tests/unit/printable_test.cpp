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

TEST(PrintableText, CutsALongValueOnceAndNeverInsideACharacter)
{
    const std::string ellipsis = "\xe2\x80\xa6";
    const std::string e = "\xc3\xa9";     // two bytes
    const std::string ri = "\xe6\x97\xa5";  // three bytes
    const std::string a63(kShownValueBytes - 1, 'a');
    std::string escapedNewlines;
    for (size_t i = 0; i < kShownValueBytes; ++i) escapedNewlines += "\\n";
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {std::string(kShownValueBytes, 'a'), std::string(kShownValueBytes, 'a')},  // at the limit: whole
        {std::string(kShownValueBytes + 1, 'a'), std::string(kShownValueBytes, 'a') + ellipsis},
        {std::string(100000, '9'), std::string(kShownValueBytes, '9') + ellipsis},
        // A character across the limit goes whole into the cut.
        {a63 + e + "z", a63 + ellipsis},
        {a63 + "b" + ri, a63 + "b" + ellipsis},
        {std::string(kShownValueBytes - 2, 'a') + ri + "z", std::string(kShownValueBytes - 2, 'a') + ellipsis},
        // Escapes of the shown bytes only: the cut counts what came, not what is printed.
        {std::string(kShownValueBytes, '\n') + "x", escapedNewlines + ellipsis},
        // No UTF-8 at all: cut all the same, at most three bytes early.
        {std::string(100000, '\x80'), std::string(kShownValueBytes - 3, '\x80') + ellipsis},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrintableText(c.in), c.out) << "of " << c.in.size() << " bytes";
    }
    EXPECT_EQ(Quoted(std::string(100000, 'x')), "'" + std::string(kShownValueBytes, 'x') + ellipsis + "'");
    EXPECT_EQ(Quoted("-x\n"), "'-x\\n'");
}
