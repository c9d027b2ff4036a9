// The plug-in as a host sees it: the built library loaded with LoadLibraryA and
// every function found by name with GetProcAddress.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/proc_address.h"
#include "destination/destination.h"
#include "contracts/uxd.h"
#include "tests/common/test_support.h"
#include "tests/common/vim32_fixture.h"

namespace {
namespace fs = std::filesystem;

// The library and its exports.
struct Plugin {
    explicit Plugin(const std::string& path = "vimdest.dll") : module(LoadLibraryA(path.c_str())) {
        if (!module) return;
#define UXD_BIND(result, name, parameters) name = ProcAddress<name##Fn>(module, #name);
        UXD_EXPORTS(UXD_BIND)
#undef UXD_BIND
    }
    ~Plugin() {
        if (module) FreeLibrary(module);
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    HMODULE module;
#define UXD_MEMBER(result, name, parameters) name##Fn name = nullptr;
    UXD_EXPORTS(UXD_MEMBER)
#undef UXD_MEMBER
};

// A job info as a host gives it: its whole size, English, `count` files.
ExportJobInfo EnglishJob(ExportFileEntry** files = nullptr, uint16_t count = 0) {
    ExportJobInfo job{};
    job.structSize = sizeof job;
    job.fileCount = count;
    job.files = files;
    job.localeId = 1033;
    return job;
}

TEST(Exports, EveryFunctionIsFoundByItsName) {
    Plugin plugin;
    ASSERT_NE(plugin.module, nullptr) << "error " << GetLastError();
    const char* names[] = {
#define UXD_NAME(result, name, parameters) #name,
        UXD_EXPORTS(UXD_NAME)
#undef UXD_NAME
    };
    for (const char* name : names) EXPECT_NE(GetProcAddress(plugin.module, name), nullptr) << name;
    EXPECT_EQ(plugin.UXDGetVersion(), 256);
}

// The module definition file is what the DLL exports: it names the list's
// functions, in the list's order, and nothing else.
TEST(Exports, TheModuleDefinitionFileNamesExactlyTheList) {
    std::vector<std::string> listed = {
#define UXD_NAME(result, name, parameters) #name,
        UXD_EXPORTS(UXD_NAME)
#undef UXD_NAME
    };
    std::ifstream def(testing_support::SourceDir() / "plugin" / "vimdest.def");
    ASSERT_TRUE(def) << "plugin/vimdest.def";
    std::vector<std::string> defined;
    bool inExports = false;
    for (std::string word; def >> word;) {
        if (word == "EXPORTS") inExports = true;
        else if (inExports) defined.push_back(word);
    }
    EXPECT_EQ(defined, listed);
    EXPECT_EQ(listed.size(), 16u);
}

TEST(Exports, TheResourceSessionLastsUntilTheLastTerminate) {
    Plugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    // Locale 0 builds a new catalogue each time, so its name shows whether
    // strings load at that moment.
    auto name = [&] { return std::string(plugin.UXDGetExportDestinationsEx(0)->destinations[0]->name); };
    EXPECT_EQ(name(), "");
    ASSERT_EQ(plugin.UXDInitialize(0), UXD_OK);
    ASSERT_EQ(plugin.UXDInitialize(0), UXD_OK);
    EXPECT_EQ(plugin.UXDTerminate(), UXD_OK);
    EXPECT_EQ(name(), "Lotus Domino Mail");
    EXPECT_EQ(plugin.UXDTerminate(), UXD_OK);
    EXPECT_EQ(name(), "");
    EXPECT_EQ(plugin.UXDTerminate(), UXD_OK);  // one too many: nothing happens
    ASSERT_EQ(plugin.UXDInitialize(0), UXD_OK);
    EXPECT_EQ(name(), "Lotus Domino Mail");
    EXPECT_EQ(plugin.UXDTerminate(), UXD_OK);
}

TEST(Exports, NullHandles) {
    Plugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    ASSERT_EQ(plugin.UXDInitialize(0), UXD_OK);
    const char* paths[] = {"C:\\Out\\a.pdf"};
    ExportFileList list{{}, paths};
    EXPECT_EQ(plugin.UXDExportToDestination(nullptr, &list), UXD_INVALID_ARGUMENT);
    ASSERT_NE(plugin.UXDGetErrorText(nullptr), nullptr);
    EXPECT_STREQ(plugin.UXDGetErrorText(nullptr), "");  // emptied at load
    EXPECT_EQ(plugin.UXDTermExportDestination(nullptr, 0), UXD_OK);
    EXPECT_EQ(plugin.UXDTerminate(), UXD_OK);
}

TEST(Exports, AFailedFirstInitializeCanBeRetried) {
    // A copy of the plug-in alone in a folder finds no resource module beside it.
    testing_support::TempDir folder;
    fs::path bin = testing_support::BinDir();
#ifdef _WIN32
    const std::string file = "vimdest.dll";
#else
    const std::string file = "libvimdest.so";
#endif
    fs::copy_file(bin / file, folder.path() / file);
    Plugin plugin((folder.path() / "vimdest.dll").string());
    ASSERT_NE(plugin.module, nullptr) << "error " << GetLastError();
    EXPECT_EQ(plugin.UXDInitialize(0), UXD_STRING_NOT_LOADED);
    // The count went back to 0: the next call opens a session again instead of
    // only counting.
    EXPECT_EQ(plugin.UXDInitialize(0), UXD_STRING_NOT_LOADED);
    for (const auto& item : fs::directory_iterator(bin))
        if (item.path().filename().string().rfind("qolra", 0) == 0)
            fs::copy_file(item.path(), folder.path() / item.path().filename());
    EXPECT_EQ(plugin.UXDInitialize(0), UXD_OK);
    EXPECT_EQ(plugin.UXDTerminate(), UXD_OK);
}

TEST(Exports, OpeningWithOptionsGivesTheHandleAndTheHostRecord) {
    vim32_fixture::MailSystem mail;  // logged on already, no names to resolve
    Plugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    ASSERT_EQ(plugin.UXDInitialize(0), UXD_OK);
    ExportFileEntry file{};
    file.filePath = "C:\\Out\\Sales.pdf";
    ExportFileEntry* files[] = {&file};
    ExportJobInfo job = EnglishJob(files, 1);
    VIMMailOptions options{sizeof options, 0, 0, 0, 0, 0, 0, 0, 0};
    UXDHandle handle = nullptr;
    UXDHostRecord* record = nullptr;
    ASSERT_EQ(plugin.UXDInitExportDestination(nullptr, 0, &options, &job, &handle, &record), UXD_OK)
        << plugin.UXDGetErrorText(nullptr);
    ASSERT_NE(handle, nullptr);
    // The record is the destination's own (the handle is the destination's address).
    const char* object = static_cast<const char*>(handle);
    const char* recordBytes = reinterpret_cast<const char*>(record);
    EXPECT_GT(recordBytes, object);
    EXPECT_LE(recordBytes + sizeof(UXDHostRecord), object + sizeof(VIMDestination));
    EXPECT_EQ(record->structSize, 112);
    EXPECT_EQ(plugin.UXDGetErrorText(handle), nullptr);  // no error yet

    EXPECT_EQ(plugin.UXDExportToDestination(handle, nullptr), UXD_INVALID_ARGUMENT);
    EXPECT_EQ(plugin.UXDTermExportDestination(handle, 0), UXD_OK);
    EXPECT_EQ(plugin.UXDTerminate(), UXD_OK);
}

// A host that closes a destination twice, or passes a handle it never got,
// must not reach freed memory: every function that takes a handle refuses it.
TEST(Exports, AHandleThatIsNotOpenIsRefusedByEveryFunction) {
    vim32_fixture::MailSystem mail;  // logged on already, no names to resolve
    Plugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    ASSERT_EQ(plugin.UXDInitialize(0), UXD_OK);
    ExportJobInfo job = EnglishJob();
    VIMMailOptions options{sizeof options, 0, 0, 0, 0, 0, 0, 0, 0};
    UXDHandle first = nullptr, second = nullptr;
    ASSERT_EQ(plugin.UXDInitExportDestination(nullptr, 0, &options, &job, &first, nullptr), UXD_OK);
    ASSERT_EQ(plugin.UXDInitExportDestination(nullptr, 0, &options, &job, &second, nullptr), UXD_OK);
    ASSERT_EQ(plugin.UXDTermExportDestination(first, 0), UXD_OK);

    int stranger = 0;
    ExportFileList files{};
    for (UXDHandle handle : {first, static_cast<UXDHandle>(&stranger)}) {
        SCOPED_TRACE(handle == first ? "closed" : "never opened");
        EXPECT_EQ(plugin.UXDGetErrorText(handle), nullptr);
        EXPECT_EQ(plugin.UXDExportToDestination(handle, &files), UXD_INVALID_ARGUMENT);
        VIMMailOptions* block = nullptr;
        EXPECT_EQ(plugin.UXDEncodeDestinationOptions(handle, &block, nullptr), UXD_INVALID_ARGUMENT);
        EXPECT_EQ(block, nullptr);
        VIMMailOptions* record = nullptr;
        EXPECT_EQ(plugin.UXDDecodeDestinationOptions(handle, &record), UXD_INVALID_ARGUMENT);
        EXPECT_EQ(record, nullptr);
        EXPECT_EQ(plugin.UXDTermExportDestination(handle, 0), UXD_INVALID_ARGUMENT);
    }
    // The one still open is untouched by all of this.
    VIMMailOptions* block = nullptr;
    EXPECT_EQ(plugin.UXDEncodeDestinationOptions(second, &block, nullptr), UXD_OK);
    EXPECT_NE(block, nullptr);
    plugin.UXDFreeDestinationOptions(0, block);
    EXPECT_EQ(plugin.UXDTermExportDestination(second, 0), UXD_OK);
    EXPECT_EQ(plugin.UXDTerminate(), UXD_OK);
}

TEST(Exports, AToTextLongerThanItsBufferFailsBeforeTheMailSystemIsLoaded) {
    Plugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    ASSERT_EQ(plugin.UXDInitialize(0), UXD_OK);
    ExportJobInfo job = EnglishJob();
    struct Row {
        size_t length;
        bool accepted;
    } rows[] = {{1024, false}, {5000, false}, {1023, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE("a To text of " + std::to_string(row.length) + " bytes");
        vim32_fixture::MailSystem mail;
        const std::string to(row.length, 'n');
        VIMMailOptions options{sizeof options, reinterpret_cast<uintptr_t>(to.c_str()), 0, 0, 0, 0, 0, 0, 0};
        UXDHandle handle = reinterpret_cast<UXDHandle>(0x1);
        UXDHostRecord* record = nullptr;
        int32_t code = plugin.UXDInitExportDestination(nullptr, 0, &options, &job, &handle, &record);
        if (row.accepted) {
            // The copy takes it; what follows (no such name) is not this test's.
            EXPECT_NE(code, UXD_INVALID_ARGUMENT) << row.length;
            plugin.UXDTermExportDestination(handle, 0);
            continue;
        }
        EXPECT_EQ(code, UXD_INVALID_ARGUMENT) << row.length;
        EXPECT_EQ(handle, nullptr);
        EXPECT_STREQ(plugin.UXDGetErrorText(nullptr), "");
        EXPECT_TRUE(mail.CallLog().empty()) << "the mail system was called for a To text of " << row.length;
    }
    EXPECT_EQ(plugin.UXDTerminate(), UXD_OK);
}

#ifdef _WIN32
TEST(Exports, TheLibraryCarriesItsVersion) {
    Plugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    HRSRC found = FindResourceA(plugin.module, MAKEINTRESOURCEA(VS_VERSION_INFO), MAKEINTRESOURCEA(16));  // RT_VERSION
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(plugin.module, found)));
    const DWORD size = SizeofResource(plugin.module, found);
    ASSERT_NE(bytes, nullptr);
    // The fixed part starts with its signature, then the structure version and
    // the file version (most significant word first).
    const VS_FIXEDFILEINFO* fixed = nullptr;
    for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4)
        if (reinterpret_cast<const VS_FIXEDFILEINFO*>(bytes + at)->dwSignature == 0xFEEF04BD) {
            fixed = reinterpret_cast<const VS_FIXEDFILEINFO*>(bytes + at);
            break;
        }
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    const char16_t description[] = u"FileDescription";
    EXPECT_NE(text.find(std::string(reinterpret_cast<const char*>(description), sizeof description - 2)),
              std::string::npos);
}
#endif

#ifndef _WIN32
TEST(Exports, UnloadingFreesTheCataloguesOfEveryLocale) {
    // Once the library is gone nothing points at what it kept: the leak checker
    // fails this test for any catalogue that the unload handler did not free.
    Plugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    ASSERT_EQ(plugin.UXDInitialize(0), UXD_OK);
    for (uint32_t locale : {0u, 0u, 1031u, 1033u, 0u}) ASSERT_NE(plugin.UXDGetExportDestinationsEx(locale), nullptr);
    EXPECT_EQ(plugin.UXDTerminate(), UXD_OK);
}
#endif

}  // namespace
