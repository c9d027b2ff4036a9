/*
 * Gives the environment, process id, library folder and file functions for POSIX. Owner-only files
 * are opened through one helper that turns a descriptor into a stdio stream, and they are made
 * durable by SyncFile for the contents, then SyncFolder for the directory entry.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "vim32/system.h"

namespace vim32 {

bool GetEnvironment(const char* name, std::string& value) {
    const char* v = std::getenv(name);
    if (!v) return false;
    value = v;
    return true;
}

void SetEnvironment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

bool LibraryFolder(std::filesystem::path& folder) {
    Dl_info info{};
    // dladdr finds the loaded object that holds this function, so the folder is the library's and
    // not the program's.
    if (!dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) || !info.dli_fname) return false;
    // The loader may report a relative name, which is resolved against the working directory at
    // the time of the call.
    folder = std::filesystem::absolute(std::filesystem::path(info.dli_fname)).parent_path();
    return true;
}
std::filesystem::path PathFromUtf8(const std::string& utf8) { return std::filesystem::path(utf8); }

std::filesystem::path PathFromAnsi(const char* ansi) { return std::filesystem::path(ansi); }

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

namespace {

std::FILE* OpenOwnerOnly(const std::filesystem::path& path, int flags, const char* mode) {
    int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, mode);
    // Without a stream nobody else would close the descriptor.
    if (!file) close(fd);
    return file;
}

}  // namespace

std::FILE* CreateNewFile(const std::filesystem::path& path) {
    return OpenOwnerOnly(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, "wb");
}

std::FILE* AppendToFile(const std::filesystem::path& path) {
    return OpenOwnerOnly(path, O_WRONLY | O_CREAT | O_APPEND, "ab");
}

bool SyncFile(std::FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; }

bool SyncFolder(const std::filesystem::path& folder) {
    // O_DIRECTORY makes the open fail when the path names something other than a folder.
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

}  // namespace vim32
