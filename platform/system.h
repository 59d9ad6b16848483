// The rest of the operating system that the libraries use: loading outside
// libraries, finding their own file, appending to, writing, reading and
// removing files, temporary files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

// Replaces a file's contents with these bytes, creating it; binary.
bool writeFile(const std::string& path, const void* data, std::size_t size);
// The whole file, when it holds at most `limit` bytes; false when it is
// missing, unreadable or longer.
bool readFile(const std::string& path, std::vector<unsigned char>& bytes, std::size_t limit);
bool removeFile(const std::string& path);

// A new empty file in the user's temporary directory, under a name no other
// file has (another process's included), ending in `suffix` (".bmp"); only
// this user may read it. Its path, or empty when none can be made.
std::string createTempFile(const char* suffix);

// A file of its own for one call, removed when the scope ends.
class TempFile {
public:
    explicit TempFile(const char* suffix) : path_(createTempFile(suffix)) {}
    ~TempFile() {
        if (!path_.empty()) removeFile(path_);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    explicit operator bool() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace platform
