// Where a library under test looks for an outside library, for tests that
// swap the file there: the test program lies in a directory of its own
// below the build's bin/, where the libraries are built, and puts a copy of
// the one each case wants in the slot (or none). The slot is emptied when
// the object is made and when it goes. A library still loaded cannot be
// removed on Windows: the libraries under test release theirs after each
// call.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "platform/system.h"

class LibrarySlot {
public:
    explicit LibrarySlot(std::filesystem::path at) : at_(std::move(at)), built_(at_.parent_path().parent_path()) {
        std::filesystem::remove(at_);
    }
    ~LibrarySlot() {
        std::error_code ignored;
        std::filesystem::remove(at_, ignored);
    }
    LibrarySlot(const LibrarySlot&) = delete;
    LibrarySlot& operator=(const LibrarySlot&) = delete;

    // A copy of the library built under this name; nullptr: none.
    void install(const char* name) {
        std::filesystem::remove(at_);
        if (name) std::filesystem::copy_file(built_ / platform::sharedLibraryFileName(name), at_);
    }
    const std::filesystem::path& path() const { return at_; }

private:
    std::filesystem::path at_;
    std::filesystem::path built_;
};
