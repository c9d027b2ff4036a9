// What exporthost asks of the system on POSIX: the command line, the
// environment, paths and files. Texts and file names are UTF-8 bytes here.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/secret_text.h"

// The arguments as the system gives them: UTF-8 bytes.
bool CommandLineArguments(int argc, char** argv, std::vector<std::string>& args, std::string&) {
    args.assign(argv + 1, argv + argc);
    return true;
}

std::filesystem::path PathFromText(const std::string& text) { return std::filesystem::path(text); }

// The layer's file functions take a path's bytes as they are, so a path goes to
// the plug-in as the file system names it, whatever the ANSI code page.
bool PathToAnsi(const std::filesystem::path& path, std::string& ansi) {
    ansi = path.string();
    return true;
}

std::filesystem::path ModulePath(HMODULE module) {
    char path[4096];
    const DWORD n = GetModuleFileNameA(module, path, sizeof path);
    return n == 0 || n >= sizeof path ? std::filesystem::path() : std::filesystem::path(std::string(path, n));
}

std::FILE* OpenForReading(const std::filesystem::path& path) { return std::fopen(path.c_str(), "rb"); }

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

bool EnvironmentText(const char* name, std::string& utf8) {
    const char* value = std::getenv(name);
    if (value) utf8 = value;
    return value != nullptr;
}

bool TakeEnvironmentPassword(SecretText& password, std::string& error) {
    char* value = std::getenv("VIMDEST_PASSWORD");
    if (!value) return false;
    std::string ansi;
    password.present = Utf8ToAnsi(std::string_view(value), ansi);
    if (password.present) password.Assign(ansi);
    else error = "the password in VIMDEST_PASSWORD has a character that the " + AnsiCodePageName() + " cannot hold";
    WipeString(ansi);
    SecureZeroMemory(value, std::strlen(value));  // the environment's own copy
    unsetenv("VIMDEST_PASSWORD");
    return true;
}

namespace {
std::string Reason(const std::string& path, const char* what) {
    return "cannot write \"" + path + "\": " + what + " (" + std::strerror(errno) + ")";
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}
}  // namespace

bool WriteOwnerOnlyFile(const std::string& path, const void* data, size_t size, std::string& error) {
    // A new file of our own beside the target: O_EXCL and O_NOFOLLOW, so that
    // nothing planted under its name (a file others can read, a symbolic link)
    // is written through; a name that is taken is tried with the next number.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = path + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".new";
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = Reason(path, "no new file can be made beside it");
        return false;
    }
    bool written = WriteAll(fd, static_cast<const char*>(data), size) && fsync(fd) == 0;
    if (!written) error = Reason(path, "the new file cannot be written");
    if (close(fd) != 0 && written) {
        written = false;
        error = Reason(path, "the new file cannot be written");
    }
    // rename replaces whatever is at the target, a symbolic link itself included.
    if (written && rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        error = Reason(path, "the new file cannot take its place");
    }
    if (!written) {
        unlink(temporary.c_str());
        return false;
    }
    // The rename is made durable with the folder that holds it.
    const std::string::size_type slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}
