// The password-change mode with a stand-in MPR.DLL: what the platform routine
// is given, and that the module is only ever taken from the system directory.
// Wine reads which copy of a module to prefer when a process starts, so each
// case runs in a child of this executable, which reports on its output what
// the stand-in recorded.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "frame/win32/modes.h"
#include "frame_support.h"
#include "prefix_support.h"
#include "tests/win32/stand-ins/mpr_standin.h"

namespace {

constexpr char kChangeScenario[] = "password-change";  // argument: the command line
constexpr char kBareLoadMark[] = "bare load: ";
constexpr int kModuleLoadedBefore = 80;
constexpr int kModuleLeftLoaded = 81;

std::string Number(HWND window) { return std::to_string(reinterpret_cast<UINT_PTR>(window)); }

void WriteOut(const std::string& text)
{
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

// Runs the command line, then writes what the stand-in recorded and which copy
// a load by bare name takes.
int PasswordChangeScenario(const std::string& name, const char* argument)
{
    if (name != kChangeScenario) return kNoSuchScenario;
    ResetFrame();
    if (GetModuleHandleA("MPR.DLL")) return kModuleLoadedBefore;
    const int status = RunCommandLine(GetModuleHandleA(nullptr), argument);
    if (GetModuleHandleA("MPR.DLL")) return kModuleLeftLoaded;

    char record[4096] = "";
    const DWORD length = GetEnvironmentVariableA(kPasswordChangeRecord, record, sizeof(record));
    WriteOut(length < sizeof(record) ? record : "(too long)\n");

    HMODULE bare = LoadLibraryA("MPR.DLL");
    char path[MAX_PATH] = "";
    if (bare) GetModuleFileNameA(bare, path, sizeof(path));
    // Only the stand-in lacks the platform module's other routines.
    const bool standIn = bare && !GetProcAddress(bare, "WNetOpenEnumA");
    WriteOut(std::string(kBareLoadMark) + (standIn ? "stand-in " : "platform ") + path + "\n");
    if (bare) FreeLibrary(bare);
    return status;
}

namespace {

class PasswordChangeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PreferNativePasswordChange()) << "could not set the module override for this program";
        foreground_ = CreatePreviewParent();
        ASSERT_NE(foreground_, nullptr);
        ASSERT_TRUE(BringToFront(foreground_)) << "the window did not come to the front";
    }
    void TearDown() override
    {
        if (IsWindow(foreground_)) DestroyWindow(foreground_);
        UndoPrefixChanges();
    }
    // The child's status; its output split into what the stand-in recorded and
    // the line about a bare-name load.
    DWORD Change(const std::string& line, std::string& record, std::string& bareLoad)
    {
        std::string output;
        const DWORD status = RunChild(ChildArguments(kChangeScenario, line), &output);
        const size_t mark = output.find(kBareLoadMark);
        record = output.substr(0, mark);
        bareLoad = mark == std::string::npos ? "" : output.substr(mark + sizeof(kBareLoadMark) - 1);
        return status;
    }
    HWND foreground_ = nullptr;
};

TEST_F(PasswordChangeTest, TheRoutineGetsTheProviderAndTheOwner)
{
    ASSERT_TRUE(InstallSystemPasswordChange()) << "could not put the stand-in in the system directory";
    HWND other = CreateWindowExA(0, "STATIC", "other owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
    ASSERT_NE(other, nullptr);
    HWND gone = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);

    struct Case {
        std::string line;
        HWND owner;
    };
    const Case cases[] = {
        {"/a " + Number(other), other},
        {"-A" + Number(other), other},
        {"/a", foreground_},
        {"/a 0", foreground_},
        {"/a bad", foreground_},
        {"/a " + Number(gone), foreground_},
        {"/a:" + Number(other), foreground_},  // the colon ends the number before it starts
    };
    const std::string module = SystemDirectoryFile("MPR.DLL");
    for (const Case& c : cases) {
        SCOPED_TRACE("command line " + c.line + " (foreground " + Number(foreground_) + ", other " + Number(other) +
                     ")");
        std::string record;
        std::string bareLoad;
        EXPECT_EQ(Change(c.line, record, bareLoad), 0u) << "the child's status";
        EXPECT_EQ(record, "SCRSAVE|" + Number(c.owner) + "|0|0|" + module + "\n");
    }
    DestroyWindow(other);
}

TEST_F(PasswordChangeTest, AModuleBesideTheProgramIsNeverLoaded)
{
    const std::string planted = ProgramDirectoryFile("MPR.DLL");
    ASSERT_TRUE(PlantPasswordChange(planted)) << "could not put the stand-in at " << planted;
    std::string record;
    std::string bareLoad;
    EXPECT_EQ(Change("/a bad", record, bareLoad), 0u) << "the child's status";
    EXPECT_EQ(record, "") << "the planted copy was called";
    // The plant is real: a load by bare name takes it.
    EXPECT_EQ(bareLoad, "stand-in " + planted + "\n");
}

}  // namespace
