// Both saver files' export directories as the loader reads them: the module
// name and the three hooks by their undecorated names and fixed ordinals.
#include <gtest/gtest.h>

#include "resource_reader.h"

namespace {

struct SaverFile {
    const char* moduleName;
    std::string (*path)();
};

class SaverExports : public testing::TestWithParam<SaverFile> {};

TEST_P(SaverExports, NameTheModuleAndTheThreeHooksWithTheirOrdinals)
{
    const std::string path = GetParam().path();
    ASSERT_TRUE(FileExists(path)) << path << " is missing";
    ExportRecord exports;
    std::string error;
    ASSERT_TRUE(ReadExports(path, exports, error)) << error;

    EXPECT_EQ(exports.moduleName, GetParam().moduleName);
    EXPECT_EQ(exports.ordinalBase, 1u);
    EXPECT_EQ(exports.functionCount, 3u);
    // The name table is sorted, as the loader's search needs.
    const struct {
        const char* name;
        DWORD ordinal;
    } wanted[] = {
        {"RegisterDialogClasses", 3},
        {"ScreenSaverConfigureDialog", 2},
        {"ScreenSaverProc", 1},
    };
    ASSERT_EQ(exports.names.size(), std::size(wanted));
    for (size_t i = 0; i < std::size(wanted); ++i) {
        EXPECT_EQ(exports.names[i].name, wanted[i].name) << "name " << i;
        EXPECT_EQ(exports.names[i].ordinal, wanted[i].ordinal) << exports.names[i].name;
        EXPECT_NE(exports.names[i].rva, 0u) << exports.names[i].name;
    }
    EXPECT_NE(exports.names[0].rva, exports.names[1].rva);
    EXPECT_NE(exports.names[1].rva, exports.names[2].rva);

    // A program with a window, not a console, and not a library.
    EXPECT_EQ(exports.subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_EQ(exports.characteristics & IMAGE_FILE_DLL, 0);
    EXPECT_NE(exports.characteristics & IMAGE_FILE_EXECUTABLE_IMAGE, 0);
}

INSTANTIATE_TEST_SUITE_P(BothFiles, SaverExports,
                         testing::Values(SaverFile{"FENWARTH.SCR", &SaverPath},
                                         SaverFile{"FENFLOW.SCR", &FlowSaverPath}));

}  // namespace
