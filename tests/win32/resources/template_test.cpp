// The configure box's templates as the resource compiler wrote them, field by
// field against the tables they were made from.
#include <gtest/gtest.h>

#include "contact_address.h"
#include "resource_reader.h"
#include "resources/win32/resource_ids.h"

namespace {

constexpr DWORD kDialogStyle = 0x90C800C0;  // popup, visible, caption, system menu, set font, modal frame
constexpr DWORD kTextStyle = 0x50020000;    // child, visible, group, SS_LEFT
constexpr DWORD kButtonStyle = 0x50010000;  // child, visible, tab stop, BS_PUSHBUTTON
constexpr WORD kStaticId = 0xFFFF;          // -1

struct ExpectedItem {
    WORD atom;
    WORD id;
    DWORD style;
    short x, y, cx, cy;
    std::wstring text;
};

struct ExpectedDialog {
    std::wstring caption;
    short cx, cy;
    std::vector<ExpectedItem> items;
};

std::wstring Widen(const char* ascii)
{
    std::wstring text;
    for (; *ascii; ++ascii) text += static_cast<wchar_t>(static_cast<unsigned char>(*ascii));
    return text;
}

ExpectedDialog NeutralDialog()
{
    return {L"Fenwarth ! - Screen saver", 292, 201, {
        {kStaticAtom, kStaticId, kTextStyle, 15, 10, 95, 8, L"There is nothing to configure !"},
        {kButtonAtom, IDOK, kButtonStyle, 115, 180, 50, 14, L"OK"},
        {kStaticAtom, kStaticId, kTextStyle, 15, 35, 94, 8, L"There is nothing to pay either."},
        {kStaticAtom, kStaticId, kTextStyle, 15, 75, 86, 8, L"If you want to report a bug,"},
        {kStaticAtom, kStaticId, kTextStyle, 45, 125, 77, 8, Widen(FENWARTH_CONTACT_ADDRESS)},
        {kStaticAtom, kStaticId, kTextStyle, 15, 55, 262, 8,
         L"This software comes with no warranty, especially not the warranty to save anything."},
        {kStaticAtom, kStaticId, kTextStyle, 15, 85, 104, 8, L"If you have ideas or suggestions,"},
        {kStaticAtom, kStaticId, kTextStyle, 15, 95, 161, 8,
         L"If you just want to tell me how it changed your life..."},
        {kStaticAtom, kStaticId, kTextStyle, 15, 110, 61, 8, L"Then e-mail me at :"},
        {kStaticAtom, kStaticId, kTextStyle, 15, 20, 230, 8,
         L"(but you'll get better resultst if you switch your configuration to 256 colors)"},
        {kStaticAtom, kStaticId, kTextStyle, 15, 145, 18, 8, L"P.S. :"},
        {kStaticAtom, kStaticId, kTextStyle, 15, 155, 196, 8,
         L"Don't complain about hallucinations after staring at it too long !"},
    }};
}

ExpectedDialog FrenchDialog()
{
    return {L"Economiseur d'\u00E9cran", 119, 42, {
        {kStaticAtom, kStaticId, kTextStyle, 7, 6, 100, 8, L"Il n'y a rien \u00E0 configurer !"},
        {kButtonAtom, IDOK, kButtonStyle, 31, 22, 50, 14, L"OK"},
    }};
}

std::string Hex(DWORD value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

// "" when the template is what was wanted, else its first difference.
std::string DescribeDifference(const DialogTemplateRecord& got, size_t resourceBytes, const ExpectedDialog& want)
{
    auto differs = [](const std::string& what, const std::string& gotText, const std::string& wantText) {
        return what + ": got " + gotText + ", expected " + wantText;
    };
    if (got.style != kDialogStyle) return differs("dialog style", Hex(got.style), Hex(kDialogStyle));
    if (got.exStyle != 0) return differs("dialog extended style", Hex(got.exStyle), "0");
    if (got.x != 0 || got.y != 0)
        return differs("position", std::to_string(got.x) + "," + std::to_string(got.y), "0,0");
    if (got.cx != want.cx || got.cy != want.cy)
        return differs("size", std::to_string(got.cx) + "x" + std::to_string(got.cy),
                       std::to_string(want.cx) + "x" + std::to_string(want.cy));
    if (got.menu.present) return "the template names a menu";
    if (got.windowClass.present) return "the template names a dialog class";
    if (got.caption != want.caption) return differs("caption", Narrow(got.caption), Narrow(want.caption));
    if (got.pointSize != 8 || got.typeface != L"MS Sans Serif")
        return differs("font", std::to_string(got.pointSize) + " " + Narrow(got.typeface), "8 MS Sans Serif");
    if (got.items.size() != want.items.size())
        return differs("control count", std::to_string(got.items.size()), std::to_string(want.items.size()));
    for (size_t i = 0; i < want.items.size(); ++i) {
        const TemplateItem& g = got.items[i];
        const ExpectedItem& w = want.items[i];
        const std::string control = "control " + std::to_string(i + 1) + " ";
        if (!g.windowClass.present || !g.windowClass.text.empty() || g.windowClass.ordinal != w.atom)
            return differs(control + "class", g.windowClass.text.empty() ? Hex(g.windowClass.ordinal)
                                                                        : Narrow(g.windowClass.text),
                           Hex(w.atom));
        if (g.id != w.id) return differs(control + "id", std::to_string(g.id), std::to_string(w.id));
        if (g.style != w.style) return differs(control + "style", Hex(g.style), Hex(w.style));
        if (g.exStyle != 0) return differs(control + "extended style", Hex(g.exStyle), "0");
        if (g.x != w.x || g.y != w.y || g.cx != w.cx || g.cy != w.cy) {
            auto rect = [](short x, short y, short cx, short cy) {
                return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(cx) + "," +
                       std::to_string(cy);
            };
            return differs(control + "rectangle", rect(g.x, g.y, g.cx, g.cy), rect(w.x, w.y, w.cx, w.cy));
        }
        if (!g.title.present || g.title.text != w.text)
            return differs(control + "text", Narrow(g.title.text), Narrow(w.text));
        if (g.extraBytes != 0) return differs(control + "creation data", std::to_string(g.extraBytes), "0");
    }
    // Nothing may follow the last control but padding.
    if (resourceBytes - got.parsedBytes >= 4)
        return differs("template length", std::to_string(resourceBytes), std::to_string(got.parsedBytes));
    return "";
}

struct TemplateCase {
    const char* name;
    LANGID language;
    ExpectedDialog (*expected)();
};

class DialogTemplate : public testing::TestWithParam<TemplateCase> {};

TEST_P(DialogTemplate, MatchesItsTable)
{
    const TemplateCase& c = GetParam();
    const std::vector<uint8_t> bytes =
        ResourceBytes(GetModuleHandleA(nullptr), RT_DIALOG, MAKEINTRESOURCEA(IDD_CONFIGURE), c.language);
    ASSERT_FALSE(bytes.empty()) << "no dialog " << IDD_CONFIGURE << " in language 0x" << std::hex << c.language;
    DialogTemplateRecord record;
    std::string error;
    ASSERT_TRUE(ParseDialogTemplate(bytes, record, error)) << error;
    EXPECT_EQ(DescribeDifference(record, bytes.size(), c.expected()), "");
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, DialogTemplate,
                         testing::Values(TemplateCase{"Neutral", kNeutral, NeutralDialog},
                                         TemplateCase{"French", kFrench, FrenchDialog}),
                         [](const testing::TestParamInfo<TemplateCase>& info) { return info.param.name; });

// The accents are Windows-1252 letters turned into their UTF-16 code units; a
// script saved in another encoding would give two units or a different one.
TEST(DialogTemplate, FrenchLettersAreSingleLatinUnits)
{
    const std::vector<uint8_t> bytes =
        ResourceBytes(GetModuleHandleA(nullptr), RT_DIALOG, MAKEINTRESOURCEA(IDD_CONFIGURE), kFrench);
    DialogTemplateRecord record;
    std::string error;
    ASSERT_TRUE(ParseDialogTemplate(bytes, record, error)) << error;
    ASSERT_EQ(record.caption.size(), 19u) << Narrow(record.caption);
    EXPECT_EQ(static_cast<unsigned>(record.caption[14]), 0xE9u) << Narrow(record.caption);
    ASSERT_FALSE(record.items.empty());
    const std::wstring& text = record.items[0].title.text;
    ASSERT_EQ(text.size(), 28u) << Narrow(text);
    EXPECT_EQ(static_cast<unsigned>(text[14]), 0xE0u) << Narrow(text);
}

}  // namespace
