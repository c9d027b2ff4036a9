// Small helpers shared by the test programs of both targets.
#pragma once
#include <filesystem>
#include <string>

namespace testing_support {

// The folder that holds the built programs, DLLs and resource modules.
std::filesystem::path BinDir();
// The source tree (for fixtures).
std::filesystem::path SourceDir();

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void SetEnv(const char* name, const std::string& value);
void UnsetEnv(const char* name);
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& contents);
// The text as a JSON string, in quotes, with its quotes and backslashes
// escaped: enough for the paths and names the tests write, which hold no
// control characters.
std::string JsonString(const std::string& text);

}  // namespace testing_support
