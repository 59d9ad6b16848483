#include <dlfcn.h>
#include <fcntl.h>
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

bool appendToFile(const char* path, const void* data, std::size_t size) {
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok;
}

}  // namespace platform
