// Every module of the product as built (vimdest.dll, each qolra<locale>.dll,
// the mail system's vim32.dll and vim32check.exe in the bin folder), read back through the version API as Explorer reads it:
// file and product version are the project version, in the fixed part and in
// the strings of the module's own translation, and each module names its file.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/test_support.h"

namespace {

namespace fs = std::filesystem;

std::wstring Lower(std::wstring s) {
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return s;
}

std::vector<fs::path> ProductModules() {
    std::vector<fs::path> modules;
    for (const fs::directory_entry& entry : fs::directory_iterator(testing_support::BinDir())) {
        std::wstring name = Lower(entry.path().filename().wstring());
        bool resourceModule = name.starts_with(L"qolra") && name.ends_with(L".dll");
        if (name == L"vimdest.dll" || name == L"vim32.dll" || name == L"vim32check.exe" || resourceModule)
            modules.push_back(entry.path());
    }
    std::sort(modules.begin(), modules.end());
    return modules;
}

std::wstring VersionString(const std::vector<BYTE>& info, WORD language, WORD codePage, const wchar_t* key) {
    wchar_t path[128];
    swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", language, codePage, key);
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), path, &value, &length) || !value || length == 0) return L"(none)";
    return std::wstring(static_cast<const wchar_t*>(value));
}

TEST(ModuleVersion, EveryBuiltModuleCarriesTheProjectVersion) {
    const DWORD versionMs = VIMDEST_VERSION_MAJOR << 16 | VIMDEST_VERSION_MINOR;
    const DWORD versionLs = VIMDEST_VERSION_PATCH << 16;
    const std::wstring versionText = std::to_wstring(VIMDEST_VERSION_MAJOR) + L"." +
                                     std::to_wstring(VIMDEST_VERSION_MINOR) + L"." +
                                     std::to_wstring(VIMDEST_VERSION_PATCH) + L".0";
    std::vector<fs::path> modules = ProductModules();
    ASSERT_TRUE(std::any_of(modules.begin(), modules.end(), [](const fs::path& p) { return Lower(p.filename().wstring()) == L"vimdest.dll"; }));
    ASSERT_GE(modules.size(), 4u) << "no resource module, vim32.dll or vim32check.exe in the bin folder";

    for (const fs::path& module : modules) {
        SCOPED_TRACE(module.filename().string());
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeW(module.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no VERSIONINFO";
        std::vector<BYTE> info(size);
        ASSERT_TRUE(GetFileVersionInfoW(module.c_str(), 0, size, info.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(fixed->dwFileVersionMS, versionMs);
        EXPECT_EQ(fixed->dwFileVersionLS, versionLs);
        EXPECT_EQ(fixed->dwProductVersionMS, versionMs);
        EXPECT_EQ(fixed->dwProductVersionLS, versionLs);
        EXPECT_EQ(fixed->dwFileType, Lower(module.extension().wstring()) == L".exe" ? DWORD{VFT_APP} : DWORD{VFT_DLL});

        WORD* translation = nullptr;
        ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
        ASSERT_GE(length, 4u);
        WORD language = translation[0], codePage = translation[1];
        EXPECT_EQ(VersionString(info, language, codePage, L"FileVersion"), versionText);
        EXPECT_EQ(VersionString(info, language, codePage, L"ProductVersion"), versionText);
        EXPECT_EQ(VersionString(info, language, codePage, L"ProductName"), L"vimdest");
        EXPECT_EQ(Lower(VersionString(info, language, codePage, L"OriginalFilename")), Lower(module.filename().wstring()));
    }
}

}  // namespace
