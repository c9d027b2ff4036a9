/*
 * Gives the POSIX side of the system interface: environment, account, the library's own location,
 * and files. The file functions hand out a stdio stream or a bool, and keep a descriptor to
 * themselves only until fdopen takes it over or they close it. A writer who needs a new file to
 * last through a crash calls SyncFile on it, then SyncFolder on its folder. The DPAPI and event
 * log functions are stubs here.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "system/system.h"

namespace vim32 {

bool GetEnvironment(const char* name, std::string& value) {
    const char* v = std::getenv(name);
    // An unset variable leaves `value` as it was; one set to nothing returns true with an empty
    // text.
    if (!v) return false;
    value = v;
    return true;
}

void SetEnvironment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

std::string AccountName() {
    passwd entry{}, *found = nullptr;
    char buffer[4096];
    // getpwuid_r returns 0 also when the uid has no entry, with `found` null, so both are tested.
    // The name lies in `buffer` and is copied into the returned string.
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return "uid " + std::to_string(geteuid());
}

bool LibraryFolder(std::filesystem::path& folder) {
    Dl_info info{};
    // The function's own address leads dladdr to the object that contains it: this library, not
    // the host program.
    if (!dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) || !info.dli_fname) return false;
    folder = std::filesystem::absolute(std::filesystem::path(info.dli_fname)).parent_path();
    return true;
}
void KeepLibraryLoaded() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&KeepLibraryLoaded), &info) || !info.dli_fname) return;
    // Opened once more and never closed, and marked never to be unloaded.
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

std::filesystem::path PathFromUtf8(const std::string& utf8) { return std::filesystem::path(utf8); }

std::filesystem::path PathFromAnsi(const char* ansi) { return std::filesystem::path(ansi); }

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

namespace {

std::FILE* OpenOwnerOnly(const std::filesystem::path& path, int flags, const char* mode) {
    int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, mode);
    // fdopen owns the descriptor only when it succeeds; after a failure it must be closed here.
    if (!file) close(fd);
    return file;
}

}  // namespace

std::FILE* CreateNewFile(const std::filesystem::path& path) {
    return OpenOwnerOnly(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, "wb");
}

std::FILE* AppendToFile(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a FIFO for writing would wait for a reader.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat st{};
    // The checks ask the open descriptor, not the path, so they hold for the very file that will
    // be written. Ownership is settled before the mode is changed: 0644 & 077 is 044, so that file
    // becomes 0600. F_SETFL with O_APPEND alone then drops O_NONBLOCK.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
        ((st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) || fcntl(fd, F_SETFL, O_APPEND) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "ab");
    if (!file) close(fd);
    return file;
}

bool RemoveFile(const std::filesystem::path& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

// fsync sees only what has left the stdio buffer, so fflush comes first.
bool SyncFile(std::FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; }

bool SyncFolder(const std::filesystem::path& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

const char* ReadSecretFile(const std::string& utf8Path, size_t limit, std::string& out, bool& shared) {
    // O_NONBLOCK: opening a FIFO would wait for a writer.
    int fd = open(utf8Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? "is a symbolic link: name the file itself" : "the file cannot be read";
    struct stat st{};
    const char* wrong = nullptr;
    if (fstat(fd, &st) != 0) wrong = "the file cannot be read";
    else if (!S_ISREG(st.st_mode)) wrong = "is not a regular file";
    // Mode 0640 gives 040, hence shared; after a failed fstat the zeroed `st` gives false.
    shared = (st.st_mode & 077) != 0;
    // Sized to the limit up front, so the buffer never moves while it fills. A longer file is cut
    // at `limit` without an error.
    out.assign(limit, '\0');
    size_t got = 0;
    while (!wrong && got < limit) {
        ssize_t n = read(fd, out.data() + got, limit - got);
        if (n == 0) break;
        if (n > 0) got += static_cast<size_t>(n);
        else if (errno != EINTR) wrong = "the file cannot be read";
    }
    close(fd);
    // After a read error the bytes read so far stay in `out`, to be wiped on failure too.
    out.resize(got);
    return wrong;
}

void ReportToEventLog(bool, const std::string&) {}

const char* UnprotectSecret(const std::string&, std::string&) {
    return "is protected with Windows' DPAPI, which opens it only on Windows, for the account (or machine) that "
           "protected it";
}

bool ProtectSecretFile(const std::string&, bool, std::string& error) {
    error = "DPAPI is Windows' own: here a secret file stays plain, readable by its owner only (mode 0600)";
    return false;
}

}  // namespace vim32
