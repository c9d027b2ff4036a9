// Where vim32.dll is looked for. This program lives in a folder without one, so
// that the places can be tried one by one: a library planted in the current
// directory (or reached through a relative PATH entry) is never loaded; the one
// in the mail system's registered program directory comes first, then the one
// beside the plug-in, then PATH's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/module_state.h"
#include "tests/common/test_support.h"
#include "tests/common/vim32_fixture.h"
#include "tests/vim/notes_installation.h"
#include "vim/vim_library.h"

namespace {
namespace fs = std::filesystem;

fs::path LoadedFolder(HMODULE library) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(library, path, sizeof path);
    return fs::canonical(fs::path(path)).parent_path();
}

class LibrarySearch : public testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        savedDirectory_ = fs::current_path();
        // Full paths before the current directory moves (under Wine it may move
        // to another drive, which a rooted path without a drive would follow).
        bin_ = fs::canonical(testing_support::BinDir()).string();
        partial_ = fs::canonical(testing_support::BinDir() / "vim32-partial").string();
        // A planted copy of the real library in the current directory.
        fs::copy_file(vim32_fixture::LibraryPath(), planted_.path() / fs::path(vim32_fixture::LibraryPath()).filename());
        fs::current_path(planted_.path());
    }
    void TearDown() override {
        fs::current_path(savedDirectory_);
        testing_support::SetEnv("PATH", savedPath_);
    }

    NotesInstallation notes_;
    testing_support::TempDir planted_;
    std::string savedPath_;
    fs::path savedDirectory_;
    std::string bin_, partial_;
};

TEST_F(LibrarySearch, TheCurrentDirectoryIsNeverSearched) {
    for (const char* path : {"", ".", ".;", "vimdest-none;."}) {
        SCOPED_TRACE(std::string("PATH=") + path);
        testing_support::SetEnv("PATH", path);
        HMODULE library = LoadVimLibraryFile();
        EXPECT_EQ(library, nullptr) << LoadedFolder(library);
        if (library) FreeLibrary(library);
    }
}

TEST_F(LibrarySearch, RootedPathEntriesAreSearchedInOrder) {
    const std::string& bin = bin_;
    const std::string& partial = partial_;
    struct Row {
        std::string path;
        std::string expected;
    } rows[] = {
        {bin, bin},
        {".;" + bin, bin},
        {"\"" + bin + "\"", bin},
        {partial + ";" + bin, partial},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("PATH=" + row.path);
        testing_support::SetEnv("PATH", row.path);
        HMODULE library = LoadVimLibraryFile();
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(LoadedFolder(library), fs::path(row.expected));
        FreeLibrary(library);
    }
}

TEST_F(LibrarySearch, TheRegisteredProgramDirectoryComesFirst) {
    notes_.SetProgramDirectory(HKEY_CURRENT_USER, partial_);
    testing_support::SetEnv("PATH", bin_);
    HMODULE library = LoadVimLibraryFile();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(LoadedFolder(library), fs::path(partial_));
    FreeLibrary(library);
}

// A module in the partial build's folder stands for the plug-in: the library
// beside it is found before PATH's, and the registered one before it.
TEST_F(LibrarySearch, ThePluginsFolderComesAfterTheRegisteredOne) {
    HMODULE plugin = LoadLibraryA(vim32_fixture::PartialLibraryPath().c_str());
    ASSERT_NE(plugin, nullptr);
    AttachModuleState(plugin);
    testing_support::SetEnv("PATH", bin_);
    HMODULE library = LoadVimLibraryFile();
    EXPECT_NE(library, nullptr);
    if (library) {
        EXPECT_EQ(LoadedFolder(library), fs::path(partial_));
        FreeLibrary(library);
    }

    notes_.SetProgramDirectory(HKEY_CURRENT_USER, bin_);
    testing_support::SetEnv("PATH", "");
    library = LoadVimLibraryFile();
    EXPECT_NE(library, nullptr);
    if (library) {
        EXPECT_EQ(LoadedFolder(library), fs::path(bin_));
        FreeLibrary(library);
    }
    AttachModuleState(nullptr);
    FreeLibrary(plugin);
}

}  // namespace
