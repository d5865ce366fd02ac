// The application manifest: per-monitor DPI awareness and nothing more, read
// back as text, and taken by the platform as FENWARTH.SCR's activation context
// with those two settings.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fenwarth_version.h"
#include "resource_reader.h"

namespace {

constexpr char kSettings2005[] = "http://schemas.microsoft.com/SMI/2005/WindowsSettings";
constexpr char kSettings2016[] = "http://schemas.microsoft.com/SMI/2016/WindowsSettings";
constexpr WORD kProcessManifest = 1;  // CREATEPROCESS_MANIFEST_RESOURCE_ID

std::string ManifestText()
{
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(kProcessManifest), RT_MANIFEST);
    if (found == nullptr) return "";
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(self, found)));
    return bytes ? std::string(bytes, SizeofResource(self, found)) : "";
}

// The names of the elements, in the order they open.
std::set<std::string> ElementNames(const std::string& xml)
{
    std::set<std::string> names;
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        if (xml[at + 1] == '/' || xml[at + 1] == '?') continue;
        const size_t end = xml.find_first_of(" />", at + 1);
        names.insert(xml.substr(at + 1, end - at - 1));
    }
    return names;
}

std::wstring Wide(const char* text) { return std::wstring(text, text + strlen(text)); }

TEST(Manifest, DeclaresPerMonitorDpiAwarenessAndNothingElse)
{
    const std::string xml = ManifestText();
    ASSERT_FALSE(xml.empty()) << "no RT_MANIFEST resource 1";
    EXPECT_EQ(ElementNames(xml), (std::set<std::string>{"assembly", "assemblyIdentity", "application",
                                                        "windowsSettings", "dpiAware", "dpiAwareness"}))
        << xml;
    EXPECT_NE(xml.find(std::string("<dpiAware xmlns=\"") + kSettings2005 + "\">true/pm</dpiAware>"), std::string::npos)
        << xml;
    EXPECT_NE(xml.find(std::string("<dpiAwareness xmlns=\"") + kSettings2016 + "\">PerMonitorV2</dpiAwareness>"),
              std::string::npos)
        << xml;
    // The project's version, in the four numbers an assembly identity takes.
    EXPECT_NE(xml.find("<assemblyIdentity type=\"win32\" name=\"Fenwarth.ScreenSaver\" version=\"" FENWARTH_VERSION ".0\""),
              std::string::npos)
        << xml;
}

TEST(Manifest, GivesFenwarthScrAnActivationContextWithBothSettings)
{
    ASSERT_TRUE(SaverBuilt()) << SaverPath() << " is not built";
    ACTCTXA request = {};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    const std::string path = SaverPath();
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEA(kProcessManifest);
    HANDLE context = CreateActCtxA(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << "CreateActCtxA failed with " << GetLastError();
    const struct {
        const char* space;
        const char* name;
        const wchar_t* wanted;
    } settings[] = {{kSettings2005, "dpiAware", L"true/pm"}, {kSettings2016, "dpiAwareness", L"PerMonitorV2"}};
    for (const auto& s : settings) {
        wchar_t value[64] = L"";
        SIZE_T written = 0;
        const BOOL got = QueryActCtxSettingsW(0, context, Wide(s.space).c_str(), Wide(s.name).c_str(), value,
                                              sizeof value / sizeof value[0], &written);
        EXPECT_TRUE(got) << s.name << ": QueryActCtxSettingsW failed with " << GetLastError();
        EXPECT_EQ(std::wstring(value), std::wstring(s.wanted)) << s.name;
    }
    ReleaseActCtx(context);
}

}  // namespace
