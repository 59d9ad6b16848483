#include <windows.h>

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

bool appendToFile(const char* path, const void* data, std::size_t size) {
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (size > 0) {
        DWORD chunk = size > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, p, chunk, &written, nullptr) || written == 0) {
            ok = false;
            break;
        }
        p += written;
        size -= written;
    }
    CloseHandle(file);
    return ok;
}

}  // namespace platform
