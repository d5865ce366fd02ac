// The rest of the resource set: which resources exist in which language, the
// string table, the icon, the version record, and that FENWARTH.SCR carries
// the same bytes as this test program, and FENFLOW.SCR the same but its names.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <set>

#include "fenwarth_version.h"
#include "resource_reader.h"
#include "resources/win32/resource_ids.h"

namespace {

constexpr LANGID kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

HMODULE Self() { return GetModuleHandleA(nullptr); }

struct Presence {
    LPCSTR type;
    WORD name;
    LANGID language;
    bool present;
};

// Only the dialog and the strings have a French version; nothing may land in
// the resource compiler's default language (US English) by mistake.
TEST(ResourceSet, ExistsInExactlyTheIntendedLanguages)
{
    const Presence table[] = {
        {RT_GROUP_ICON, IDI_FENWARTH, kNeutral, true}, {RT_GROUP_ICON, IDI_FENWARTH, kFrench, false},
        {RT_ICON, 1, kNeutral, true},                  {RT_ICON, 1, kFrench, false},
        {RT_DIALOG, IDD_CONFIGURE, kNeutral, true},    {RT_DIALOG, IDD_CONFIGURE, kFrench, true},
        {RT_DIALOG, IDD_CONFIGURE, kUsEnglish, false}, {RT_STRING, 1, kNeutral, true},
        {RT_STRING, 1, kFrench, true},                 {RT_STRING, 1, kUsEnglish, false},
        {RT_STRING, 63, kNeutral, true},               {RT_STRING, 64, kFrench, true},
        {RT_VERSION, 1, kNeutral, true},               {RT_VERSION, 1, kUsEnglish, false},
        {RT_MANIFEST, 1, kNeutral, true},              {RT_MANIFEST, 1, kUsEnglish, false},
    };
    for (const Presence& p : table) {
        const bool found = HasResourceLanguage(Self(), p.type, MAKEINTRESOURCEA(p.name), p.language);
        EXPECT_EQ(found, p.present) << "type " << reinterpret_cast<uintptr_t>(p.type) << " name " << p.name
                                    << " language 0x" << std::hex << p.language;
    }
}

struct TableString {
    UINT id;
    const wchar_t* text;
};

constexpr TableString kStrings[] = {
    {IDS_SAVER_NAME, L"Fenwarth !"},
    {IDS_PASSWORD_KEY, L"Is password ?"},
    {IDS_INI_FILE, L"fenwarth.ini"},
    {IDS_TITLE, L"Fenwarth screen saver !!!"},
    {IDS_PASSWORD, L"Password."},
    {IDS_DIFFERENT_PASSWORD, L"Different password."},
    {IDS_CHANGE_PASSWORD, L"Change your password !"},
    {IDS_BAD_OLD_PASSWORD, L"Bad old password."},
    {IDS_VERSION, L"Fenwarth ! " FENWARTH_VERSION_MAJOR_MINOR},
    {IDS_NO_HELP_MEMORY, L"No help memory !"},
    {IDS_HELP_FILE, L"fenwarth.hlp"},
    {IDS_DEFAULT, L"Default"},
};

TEST(StringTable, BothLanguagesHoldTheSameTexts)
{
    for (LANGID language : {kNeutral, kFrench}) {
        for (const TableString& s : kStrings) {
            std::wstring got;
            ASSERT_TRUE(ReadTableString(Self(), s.id, language, got))
                << "no block for string " << s.id << " in language 0x" << std::hex << language;
            EXPECT_EQ(Narrow(got), Narrow(s.text)) << "string " << s.id << " in language 0x" << std::hex
                                                   << language;
        }
    }
}

// What the system's screen-saver settings do to list the saver by name.
TEST(StringTable, SaverNameLoadsThroughThePlatform)
{
    char name[64] = {};
    const int length = LoadStringA(Self(), IDS_SAVER_NAME, name, sizeof name);
    EXPECT_EQ(length, 10) << name;
    EXPECT_STREQ(name, "Fenwarth !");
}

#pragma pack(push, 2)
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInRes;
    WORD id;
};
#pragma pack(pop)

TEST(Icon, GroupHoldsOne32By32SixteenColourImage)
{
    const std::vector<uint8_t> group =
        ResourceBytes(Self(), RT_GROUP_ICON, MAKEINTRESOURCEA(IDI_FENWARTH), kNeutral);
    ASSERT_EQ(group.size(), sizeof(GroupIconHeader) + sizeof(GroupIconEntry));
    GroupIconHeader header;
    GroupIconEntry entry;
    std::memcpy(&header, group.data(), sizeof header);
    std::memcpy(&entry, group.data() + sizeof header, sizeof entry);
    EXPECT_EQ(header.type, 1) << "1 is an icon, 2 a cursor";
    EXPECT_EQ(header.count, 1);
    EXPECT_EQ(entry.width, 32);
    EXPECT_EQ(entry.height, 32);
    EXPECT_EQ(entry.colourCount, 16);
    EXPECT_EQ(entry.planes, 1);
    EXPECT_EQ(entry.bitCount, 4);
    EXPECT_EQ(entry.id, 1);

    const std::vector<uint8_t> image = ResourceBytes(Self(), RT_ICON, MAKEINTRESOURCEA(entry.id), kNeutral);
    ASSERT_EQ(image.size(), entry.bytesInRes);
    // Header, 16-entry colour table, 4-bit colour rows, 1-bit mask rows.
    ASSERT_EQ(image.size(), 40u + 16 * 4 + 32 * 16 + 32 * 4);
    BITMAPINFOHEADER info;
    std::memcpy(&info, image.data(), sizeof info);
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_EQ(info.biWidth, 32);
    EXPECT_EQ(info.biHeight, 64) << "colour bits and mask";
    EXPECT_EQ(info.biBitCount, 4);
    EXPECT_EQ(info.biCompression, static_cast<DWORD>(BI_RGB));

    // A picture of the field, not a flat square.
    std::set<int> colours;
    for (size_t i = 40 + 64; i < 40 + 64 + 32 * 16; ++i) {
        colours.insert(image[i] >> 4);
        colours.insert(image[i] & 15);
    }
    EXPECT_GE(colours.size(), 3u);
}

TEST(Icon, LoadsThroughThePlatformAt32By32)
{
    HICON icon = LoadIconA(Self(), MAKEINTRESOURCEA(IDI_FENWARTH));
    ASSERT_NE(icon, nullptr) << "LoadIconA error " << GetLastError();
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour = {};
    ASSERT_NE(info.hbmColor, nullptr);
    ASSERT_NE(GetObjectA(info.hbmColor, sizeof colour, &colour), 0);
    EXPECT_EQ(colour.bmWidth, 32);
    EXPECT_EQ(colour.bmHeight, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

struct VersionString {
    const char* key;
    const char* value;
};

constexpr VersionString kVersionStrings[] = {
    {"FileDescription", "Fenwarth Potential Screen Saver"},
    {"OriginalFilename", "FENWARTH.SCR"},
    {"InternalName", "FENWARTH"},
    {"ProductName", "Fenwarth !"},
    {"FileVersion", FENWARTH_VERSION},
    {"ProductVersion", FENWARTH_VERSION},
    {"LegalCopyright", "Copyright (c) 2027 The Fenwarth developers. MIT License."},
};

// FENFLOW.SCR's record differs in these alone.
constexpr VersionString kFlowVersionStrings[] = {
    {"FileDescription", "Fenwarth Flowing Potential Screen Saver"},
    {"OriginalFilename", "FENFLOW.SCR"},
    {"InternalName", "FENFLOW"},
};

std::string VersionValue(const char* key, bool flow)
{
    for (const VersionString& v : kFlowVersionStrings) {
        if (flow && std::strcmp(v.key, key) == 0) return v.value;
    }
    for (const VersionString& v : kVersionStrings) {
        if (std::strcmp(v.key, key) == 0) return v.value;
    }
    return "";
}

void ExpectVersionRecord(const std::string& path, bool flow = false)
{
    WORD language = 0, codePage = 0;
    ASSERT_TRUE(ReadVersionTranslation(path, language, codePage)) << "no version record in " << path;
    EXPECT_EQ(language, kUsEnglish);
    EXPECT_EQ(codePage, 1252);
    for (const VersionString& v : kVersionStrings) {
        std::string got;
        EXPECT_TRUE(ReadVersionString(path, "040904E4", v.key, got)) << v.key << " missing in " << path;
        EXPECT_EQ(got, VersionValue(v.key, flow)) << v.key << " in " << path;
    }
}

TEST(VersionRecord, NamesTheSaverAsFilePropertiesShowIt)
{
    ExpectVersionRecord(ProgramPath());
    ASSERT_TRUE(SaverBuilt()) << SaverPath() << " is missing";
    ExpectVersionRecord(SaverPath());
    ASSERT_TRUE(FileExists(FlowSaverPath())) << FlowSaverPath() << " is missing";
    ExpectVersionRecord(FlowSaverPath(), true);
}

// Each resource of the table in the saver file is the same bytes as this program's.
void ExpectSameResources(HMODULE saver, const std::string& path, std::initializer_list<Presence> table)
{
    for (const Presence& p : table) {
        const std::vector<uint8_t> mine = ResourceBytes(Self(), p.type, MAKEINTRESOURCEA(p.name), p.language);
        const std::vector<uint8_t> its = ResourceBytes(saver, p.type, MAKEINTRESOURCEA(p.name), p.language);
        EXPECT_FALSE(its.empty()) << "type " << reinterpret_cast<uintptr_t>(p.type) << " name " << p.name;
        EXPECT_TRUE(mine == its) << "type " << reinterpret_cast<uintptr_t>(p.type) << " name " << p.name
                                 << ": " << its.size() << " bytes in " << path << ", " << mine.size() << " here";
    }
}

// The saver links the same script; its copy must be the same bytes.
TEST(SaverFile, CarriesTheSameResourceBytes)
{
    ASSERT_TRUE(SaverBuilt()) << SaverPath() << " is missing";
    HMODULE saver = LoadLibraryExA(SaverPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(saver, nullptr) << "LoadLibraryExA error " << GetLastError();
    ExpectSameResources(saver, SaverPath(), {
        {RT_GROUP_ICON, IDI_FENWARTH, kNeutral, true}, {RT_ICON, 1, kNeutral, true},
        {RT_DIALOG, IDD_CONFIGURE, kNeutral, true},    {RT_DIALOG, IDD_CONFIGURE, kFrench, true},
        {RT_STRING, 1, kNeutral, true},                {RT_STRING, 1, kFrench, true},
        {RT_STRING, 63, kNeutral, true},               {RT_STRING, 63, kFrench, true},
        {RT_STRING, 64, kNeutral, true},               {RT_STRING, 64, kFrench, true},
        {RT_VERSION, 1, kNeutral, true},
    });
    FreeLibrary(saver);
}

// FENFLOW.SCR is listed under its own name in both languages, and carries the
// rest of the set as FENWARTH.SCR does: its icon, its configure box, the strings
// after the first.
TEST(FlowSaverFile, HasItsOwnNameAndTheSameResourcesBesides)
{
    ASSERT_TRUE(FileExists(FlowSaverPath())) << FlowSaverPath() << " is missing";
    HMODULE flow = LoadLibraryExA(FlowSaverPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(flow, nullptr) << "LoadLibraryExA error " << GetLastError();
    for (LANGID language : {kNeutral, kFrench}) {
        std::wstring name;
        EXPECT_TRUE(ReadTableString(flow, IDS_SAVER_NAME, language, name)) << "language 0x" << std::hex << language;
        EXPECT_EQ(Narrow(name), "Fenwarth ! Flow") << "language 0x" << std::hex << language;
    }
    char name[64] = {};
    EXPECT_EQ(LoadStringA(flow, IDS_SAVER_NAME, name, sizeof name), 15) << name;
    ExpectSameResources(flow, FlowSaverPath(), {
        {RT_GROUP_ICON, IDI_FENWARTH, kNeutral, true}, {RT_ICON, 1, kNeutral, true},
        {RT_DIALOG, IDD_CONFIGURE, kNeutral, true},    {RT_DIALOG, IDD_CONFIGURE, kFrench, true},
        {RT_STRING, 63, kNeutral, true},               {RT_STRING, 63, kFrench, true},
        {RT_STRING, 64, kNeutral, true},               {RT_STRING, 64, kFrench, true},
        {RT_MANIFEST, 1, kNeutral, true},
    });
    FreeLibrary(flow);
}

}  // namespace
