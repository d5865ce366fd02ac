// Reading the password setting, and where the verifier may come from.
#include <gtest/gtest.h>

#include "closing_support.h"

namespace {

// How the setting stands in the registry before the load: written with a type and bytes, deleted
// from a desktop key that stays, or gone together with its key.
enum class Stored { Value, MissingValue, MissingKey };

// One row of the table below. The type and data are read only for Stored::Value, so the two
// missing cases carry REG_NONE and no bytes.
struct SettingCase {
    // Also the suffix of the generated test name, so it must be unique and made of letters and
    // digits.
    const char* name;
    Stored stored;
    DWORD type;
    std::vector<BYTE> data;
    bool passwordOn;
};

// Found by googletest through argument-dependent lookup, so a failure shows the case's name
// instead of a dump of the struct's bytes.
void PrintTo(const SettingCase& setting, std::ostream* out) { *out << setting.name; }

class SettingTest : public testing::TestWithParam<SettingCase> {
protected:
    void SetUp() override
    {
        ResetFrame();
        const std::string systemCopy = SystemVerifierPath();
        ASSERT_TRUE(InstallStandIn(systemCopy)) << "copying the stand-in to " << systemCopy << " failed";
    }
    void TearDown() override
    {
        ResetFrame();
        UndoPrefixChanges();
    }
};

TEST_P(SettingTest, DecidesWhetherTheVerifierIsLoaded)
{
    const SettingCase& setting = GetParam();
    switch (setting.stored) {
    case Stored::Value:
        // The exact byte count is passed on, since the length is part of what the cases vary: one,
        // two, four and five bytes.
        ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, kDesktopKey, kUsePasswordValue, setting.type, setting.data.data(),
                             static_cast<DWORD>(setting.data.size())));
        break;
    case Stored::MissingValue:
        DeleteValue(HKEY_CURRENT_USER, kDesktopKey, kUsePasswordValue);
        break;
    case Stored::MissingKey:
        ASSERT_TRUE(RemoveDesktopKey()) << "could not take the key away";
        break;
    }
    LoadPasswordCheck();
    // The function, the module handle and the running flag must agree, and comparing each with
    // passwordOn checks both directions: all set when on, none set when off.
    EXPECT_EQ(gFrame.verifyPassword != nullptr, setting.passwordOn) << "verifier loaded";
    EXPECT_EQ(gFrame.passwordModule != nullptr, setting.passwordOn) << "module kept";
    EXPECT_EQ(RunningFlag() != FALSE, setting.passwordOn) << "running flag";
    // Runs in the off cases too, so unloading must also cope with nothing having been loaded.
    UnloadPasswordCheck();
    EXPECT_FALSE(RunningFlag()) << "running flag after unload";
}

std::vector<BYTE> Bytes(std::initializer_list<BYTE> bytes) { return bytes; }
// The + 1 keeps the terminating zero, so Text("") is one zero byte and Text("1234") is five bytes.
std::vector<BYTE> Text(const char* text) { return std::vector<BYTE>(text, text + strlen(text) + 1); }
std::vector<BYTE> Dword(DWORD value)
{
    // Little-endian in memory: Dword(1) gives the bytes 1, 0, 0, 0.
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&value);
    return std::vector<BYTE>(bytes, bytes + sizeof(value));
}

// The expected rule looks at bytes, not at the type: up to four bytes with one of them nonzero
// mean on, five bytes mean off whatever they hold. The text "0" is therefore on, as its first byte
// is 48, and {0, 0, 0, 1} is on, as it reads as 0x01000000.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingTest,
    testing::Values(SettingCase{"Dword1", Stored::Value, REG_DWORD, Dword(1), true},
                    SettingCase{"Dword0", Stored::Value, REG_DWORD, Dword(0), false},
                    SettingCase{"TextZero", Stored::Value, REG_SZ, Text("0"), true},  // the bytes '0', 0
                    SettingCase{"TextEmpty", Stored::Value, REG_SZ, Text(""), false},
                    SettingCase{"TextOfFiveBytes", Stored::Value, REG_SZ, Text("1234"), false},
                    SettingCase{"BinaryOneByte", Stored::Value, REG_BINARY, Bytes({1}), true},
                    SettingCase{"BinaryHighByte", Stored::Value, REG_BINARY, Bytes({0, 0, 0, 1}), true},
                    SettingCase{"BinaryFiveBytes", Stored::Value, REG_BINARY, Bytes({1, 0, 0, 0, 0}), false},
                    SettingCase{"MissingValue", Stored::MissingValue, REG_NONE, {}, false},
                    SettingCase{"MissingKey", Stored::MissingKey, REG_NONE, {}, false}),
    [](const testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });

// ---- where the verifier comes from -------------------------------------------

// PASSWORD.CPL copies beside the test program and in the current directory,
// where a bare module name would be found first.
class PlantedVerifierTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFrame();
        ClearVerifierValues();
        systemCopy_ = SystemVerifierPath();
        // Not checked, because there may be no copy to delete. A test that wants the system
        // verifier installs it itself.
        DeleteFileA(systemCopy_.c_str());
        // With the setting on, a verifier that is not loaded can only be explained by where it was
        // looked for.
        ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, kDesktopKey, kUsePasswordValue, 1));

        char directory[MAX_PATH];
        ASSERT_NE(GetCurrentDirectoryA(sizeof(directory), directory), 0u);
        // Kept before the directory changes below, for TearDown to return to.
        savedDirectory_ = directory;
        char temp[MAX_PATH];
        ASSERT_NE(GetTempPathA(sizeof(temp), temp), 0u);
        // GetTempPathA ends its path with a backslash, so the name is simply appended.
        plantDirectory_ = std::string(temp) + "fenwarth-closing-planted";
        // The result is ignored, since the directory may already exist; entering it is the real
        // check.
        CreateDirectoryA(plantDirectory_.c_str(), nullptr);
        ASSERT_TRUE(SetCurrentDirectoryA(plantDirectory_.c_str())) << "cannot enter " << plantDirectory_;

        const std::string program = ProgramPath();
        ASSERT_FALSE(program.empty());
        for (const std::string& path : {plantDirectory_ + "\\PASSWORD.CPL", DirectoryOf(program) + "\\PASSWORD.CPL"})
            ASSERT_TRUE(InstallStandIn(path)) << "planting " << path << " failed, error " << GetLastError();

        window_ = CreateTestSaver();
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override
    {
        DestroyTestSaver(window_);
        ResetFrame();
        // RemoveDirectoryA needs an empty directory that is nobody's current one, so leaving it
        // and undoing the changes both come first.
        SetCurrentDirectoryA(savedDirectory_.c_str());
        UndoPrefixChanges();
        RemoveDirectoryA(plantDirectory_.c_str());
        ClearVerifierValues();
    }

    std::string systemCopy_, savedDirectory_, plantDirectory_;
    // Each test clears it once the window has closed, so TearDown is not handed a dead handle;
    // after an earlier fatal failure it still holds the window to destroy.
    HWND window_ = nullptr;
};

// The password is on but the system has no verifier: no password is asked and
// the running flag is never set, whatever lies elsewhere.
TEST_F(PlantedVerifierTest, OnlyPlantedCopiesLoadNothing)
{
    LoadPasswordCheck();
    EXPECT_EQ(gFrame.passwordModule, nullptr) << "loaded " << LoadedModulePath(gFrame.passwordModule);
    EXPECT_EQ(gFrame.verifyPassword, nullptr);
    // Asks the loader itself, without loading anything, and so also notices a copy that was loaded
    // but not kept in gFrame.
    EXPECT_EQ(GetModuleHandleA("PASSWORD.CPL"), nullptr) << "a planted copy was loaded";
    EXPECT_FALSE(RunningFlag()) << "running flag";

    // The lParam is that of a real first press of the space bar: repeat count 1 in the low word,
    // scan code 0x39 above it, and the previous-state bit clear.
    SendMessageA(window_, WM_KEYDOWN, VK_SPACE, 0x00390001);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window_); })) << "the first key press must close, within 5 s";
    EXPECT_TRUE(gFrame.closeConfirmed);
    EXPECT_EQ(VerifierDword(kVerifierCallsValue), 0u) << "a planted verifier was called";
    window_ = nullptr;
}

TEST_F(PlantedVerifierTest, TheSystemCopyIsTheOneLoaded)
{
    // The planted copies are still in place, so this shows which one wins and not merely that one
    // is found.
    ASSERT_TRUE(InstallStandIn(systemCopy_));
    LoadPasswordCheck();
    ASSERT_NE(gFrame.verifyPassword, nullptr);
    EXPECT_TRUE(SamePath(LoadedModulePath(gFrame.passwordModule), systemCopy_))
        << "loaded " << LoadedModulePath(gFrame.passwordModule) << ", expected " << systemCopy_;
    SetVerifier(1, 0);
    // SendMessageA returns only after the close has been handled, so the checks below need no
    // pumping.
    SendMessageA(window_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(SamePath(VerifierLoadedFrom(), systemCopy_)) << "answered from " << VerifierLoadedFrom();
    EXPECT_FALSE(IsWindow(window_));
    window_ = nullptr;
}

}  // namespace
