#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform/system.h"

namespace platform {

std::string sharedLibraryFileName(const char* name) { return std::string(name) + ".dll"; }

void* loadLibrary(const std::string& path) { return reinterpret_cast<void*>(LoadLibraryA(path.c_str())); }

void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void freeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::string modulePathOf(const void* address) {
    // Windows takes a null address as "the program itself".
    if (!address) return {};
    HMODULE module = nullptr;
    // No reference taken: the module holds the address, so it is loaded.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module))
        return {};
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    // n == MAX_PATH means the name was cut; a cut path would name another file.
    if (n == 0 || n >= MAX_PATH) return {};
    return std::string(path, n);
}

namespace {

bool writeAll(HANDLE file, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD chunk = size > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        size -= written;
    }
    return true;
}

bool writeTo(const char* path, DWORD access, DWORD disposition, const void* data, std::size_t size) {
    HANDLE file = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = writeAll(file, data, size);
    return CloseHandle(file) && ok;
}

std::atomic<unsigned> tempFilesMade{0};

}  // namespace

bool appendToFile(const char* path, const void* data, std::size_t size) {
    return writeTo(path, FILE_APPEND_DATA, OPEN_ALWAYS, data, size);
}

bool writeFile(const std::string& path, const void* data, std::size_t size) {
    return writeTo(path.c_str(), GENERIC_WRITE, CREATE_ALWAYS, data, size);
}

bool readFile(const std::string& path, std::vector<unsigned char>& bytes, std::size_t limit) {
    bytes.clear();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    unsigned char chunk[4096];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &n, nullptr) || bytes.size() + n > limit) {
            ok = false;
            break;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    CloseHandle(file);
    if (!ok) bytes.clear();
    return ok;
}

bool removeFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

std::string createTempFile(const char* suffix) {
    char dir[MAX_PATH + 1] = {};
    DWORD n = GetTempPathA(sizeof dir, dir);
    if (n == 0 || n >= sizeof dir) return {};
    // Process id, a count of this process's files and the time make the
    // name; CREATE_NEW refuses one that exists all the same, and we try on.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "vomek-%lx-%x-%llx", static_cast<unsigned long>(GetCurrentProcessId()),
                      tempFilesMade++, static_cast<unsigned long long>(GetTickCount64()));
        std::string path = std::string(dir) + name + (suffix ? suffix : "");
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY,
                                  nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return path;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return {};
    }
    return {};
}

}  // namespace platform
