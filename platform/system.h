// The rest of the operating system that the libraries use: loading outside
// libraries, finding their own file, appending to files.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Path separator of file names on this system.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// File name of a shared library called `name` ("Kestrin" -> "Kestrin.dll"
// on Windows, "libKestrin.so" on Linux).
std::string sharedLibraryFileName(const char* name);

// nullptr when the library cannot be loaded.
void* loadLibrary(const std::string& path);
void* findSymbol(void* library, const char* name);
void freeLibrary(void* library);

// Loads a library for one call and releases it when the scope ends.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const std::string& path) : handle_(loadLibrary(path)) {}
    ~LoadedLibrary() {
        if (handle_) freeLibrary(handle_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    explicit operator bool() const { return handle_ != nullptr; }
    void* symbol(const char* name) const { return handle_ ? findSymbol(handle_, name) : nullptr; }

private:
    void* handle_;
};

// Full file name of the module (shared library or program) that holds
// `address`; empty when it cannot be found.
std::string modulePathOf(const void* address);

// Appends bytes to a file, creating it; binary, so CR LF stays CR LF.
bool appendToFile(const char* path, const void* data, std::size_t size);

}  // namespace platform
