// What vim32 needs of the operating system: the process environment, the
// process id, and files named by UTF-8 paths (the configuration's) or by ANSI
// paths (the ones the VIM calls pass).
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

namespace vim32 {

// The process's own environment block, which outlives this library when it is
// unloaded (on Windows the C runtime keeps a copy of its own).
bool GetEnvironment(const char* name, std::string& value);
void SetEnvironment(const char* name, const std::string& value);
unsigned long ProcessId();

std::filesystem::path PathFromUtf8(const std::string& utf8);
std::filesystem::path PathFromAnsi(const char* ansi);
// fopen with a binary mode ("rb", "wb", "ab").
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);
bool ReadWholeFile(const std::string& utf8Path, std::string& out);

}  // namespace vim32
