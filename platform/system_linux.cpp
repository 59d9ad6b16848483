#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"

namespace platform {

std::string sharedLibraryFileName(const char* name) { return std::string("lib") + name + ".so"; }

void* loadLibrary(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* findSymbol(void* library, const char* name) { return dlsym(library, name); }

void freeLibrary(void* library) { dlclose(library); }

std::string modulePathOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    // The main program is reported by the name it was started with, which
    // may be bare or relative; its real file is what callers want.
    char resolved[PATH_MAX];
    const char* name = info.dli_fname;
    if (std::strchr(name, '/') == nullptr) {
        ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (n <= 0) return {};
        resolved[n] = '\0';
        return resolved;
    }
    if (realpath(name, resolved) == nullptr) return name;
    return resolved;
}

namespace {

bool writeAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeTo(const char* path, int flags, const void* data, std::size_t size) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, data, size);
    return ::close(fd) == 0 && ok;
}

// $TMPDIR when it names a directory, else /tmp.
std::string tempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    struct stat st {};
    if (dir != nullptr && *dir != '\0' && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return dir;
    return "/tmp";
}

}  // namespace

bool appendToFile(const char* path, const void* data, std::size_t size) {
    return writeTo(path, O_APPEND, data, size);
}

bool writeFile(const std::string& path, const void* data, std::size_t size) {
    return writeTo(path.c_str(), O_TRUNC, data, size);
}

bool readFile(const std::string& path, std::vector<unsigned char>& bytes, std::size_t limit) {
    bytes.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    unsigned char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > limit) {
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    if (!ok) bytes.clear();
    return ok;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string createTempFile(const char* suffix) {
    const std::string tail = suffix ? suffix : "";
    std::string name = tempDirectory() + "/vomek-XXXXXX" + tail;
    // mkostemps makes the name unique and the file 0600.
    int fd = ::mkostemps(&name[0], static_cast<int>(tail.size()), O_CLOEXEC);
    if (fd < 0) return {};
    ::close(fd);
    return name;
}

}  // namespace platform
