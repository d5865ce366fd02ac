#include <gtest/gtest.h>

#include <string>

#include "frame/command_line.h"

TEST(DecideCommand, EveryRowOfTheSwitchTable)
{
    const struct {
        const char* line;
        SaverMode mode;
        const char* rest;  // compared for Preview and PasswordChange
    } cases[] = {
        {"", SaverMode::ConfigureNoOwner, ""},
        {"/s", SaverMode::FullScreen, nullptr},
        {"-S", SaverMode::FullScreen, nullptr},
        {"s", SaverMode::FullScreen, nullptr},
        {"  //--s", SaverMode::FullScreen, nullptr},
        {"/screensaver", SaverMode::FullScreen, nullptr},
        {"/p 904", SaverMode::Preview, "904"},
        {"/P   904", SaverMode::Preview, "904"},
        {"/l 904", SaverMode::Preview, "904"},
        {"/p904", SaverMode::Preview, "904"},
        {"/p:904", SaverMode::Preview, ":904"},
        {"/p", SaverMode::Preview, ""},
        {"/p\t904", SaverMode::Preview, "\t904"},
        {"/c", SaverMode::ConfigureOwned, nullptr},
        {"/c:904", SaverMode::ConfigureOwned, nullptr},
        {"C", SaverMode::ConfigureOwned, nullptr},
        {"/a", SaverMode::PasswordChange, ""},
        {"/a 12", SaverMode::PasswordChange, "12"},
        {"/a:904", SaverMode::PasswordChange, ":904"},
        {"/x", SaverMode::Unrecognised, nullptr},
        {"/?", SaverMode::Unrecognised, nullptr},
        {"/\ts", SaverMode::Unrecognised, nullptr},
        {"\ts", SaverMode::Unrecognised, nullptr},
        {"/\x80", SaverMode::Unrecognised, nullptr},
        {"\xd3", SaverMode::Unrecognised, nullptr},
    };
    for (const auto& c : cases) {
        const CommandDecision d = DecideCommand(c.line);
        EXPECT_EQ(static_cast<int>(d.mode), static_cast<int>(c.mode)) << "\"" << c.line << "\"";
        if (c.rest != nullptr && (c.mode == SaverMode::Preview || c.mode == SaverMode::PasswordChange)) {
            EXPECT_EQ(std::string(d.rest), c.rest) << "\"" << c.line << "\"";
        }
    }
}

TEST(ParseWindowNumber, DecimalDigitsOnlyWrappingAt32Bits)
{
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"904", 904}, {"", 0}, {"0", 0}, {":904", 0}, {"12ab", 12}, {"-5", 0}, {"0x10", 0},
        {"4294967295", 4294967295u}, {"4294967296", 0}, {"4294967297", 1}, {"00042 7", 42},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseWindowNumber(c.text), c.value) << "\"" << c.text << "\"";
    }
}

TEST(CommandTail, SkipsTheProgramNameAndTheBlanksAfterIt)
{
    const struct {
        const char* whole;
        const char* tail;
    } cases[] = {
        {"FENWARTH.SCR /s", "/s"},
        {"FENWARTH.SCR", ""},
        {"\"C:\\Program Files\\FENWARTH.SCR\" /p 904", "/p 904"},
        {"\"C:\\a b\\FENWARTH.SCR\"/c", "/c"},
        {"\"unterminated /s", ""},
        {"FENWARTH.SCR \t /a", "/a"},
        {"FENWARTH.SCR \t\x01\x1F /c", "/c"},  // every control character is a blank
        {"FENWARTH.SCR  /p  12 ", "/p  12 "},
        {"FENWARTH.SCR \xe9", "\xe9"},  // not a blank, unlike MinGW's own start-up
        {"FENWARTH.SCR \x80/s", "\x80/s"},
        {"\xC9T\xC9.SCR /a 5", "/a 5"},  // nor does such a byte end the name
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(CommandTail(c.whole)), c.tail) << "\"" << c.whole << "\"";
    }
}
