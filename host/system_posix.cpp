// What exporthost asks of the system on POSIX: the password in the environment,
// paths and files (texts and file names are UTF-8 bytes here).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/secret_text.h"

bool TakeEnvironmentPassword(SecretText& password) {
    char* value = std::getenv("VIMDEST_PASSWORD");
    if (!value) return false;
    password.Assign(value, std::strlen(value));
    password.present = true;
    volatile char* bytes = value;  // the environment's own copy
    for (size_t i = 0; bytes[i]; ++i) bytes[i] = 0;
    unsetenv("VIMDEST_PASSWORD");
    return true;
}

std::filesystem::path PathFromText(const std::string& text) { return std::filesystem::path(text); }

std::FILE* OpenForReading(const std::filesystem::path& path) { return std::fopen(path.c_str(), "rb"); }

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
