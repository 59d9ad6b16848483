// A caller's buffer of exactly its documented size, followed by a canary:
// AddressSanitizer reports the first write into it (it is poisoned), and it
// is checked again when the buffer goes, so a write past the size is
// caught with or without the sanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reader/fuzz/fault.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_GUARDED_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QX_GUARDED_ASAN 1
#endif
#ifdef QX_GUARDED_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace fuzzing {

class Guarded {
public:
    static constexpr std::size_t kCanary = 32;
    static constexpr std::uint8_t kCanaryByte = 0xA5;

    explicit Guarded(std::size_t size, std::uint8_t fill = 0) : size_(size), bytes_(size + kCanary, kCanaryByte) {
        for (std::size_t i = 0; i < size_; ++i) bytes_[i] = fill;
#ifdef QX_GUARDED_ASAN
        ASAN_POISON_MEMORY_REGION(bytes_.data() + size_, kCanary);
#endif
    }
    ~Guarded() { check(); }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    unsigned char* bytes() { return bytes_.data(); }
    char* text() { return reinterpret_cast<char*>(bytes_.data()); }
    std::size_t size() const { return size_; }

    // A fault when anything behind the buffer changed.
    void check() {
#ifdef QX_GUARDED_ASAN
        ASAN_UNPOISON_MEMORY_REGION(bytes_.data() + size_, kCanary);
#endif
        for (std::size_t i = size_; i < bytes_.size(); ++i)
            if (bytes_[i] != kCanaryByte) fault("written past the end of a caller's buffer");
#ifdef QX_GUARDED_ASAN
        ASAN_POISON_MEMORY_REGION(bytes_.data() + size_, kCanary);
#endif
    }

    // The text in the buffer ends inside it.
    bool terminated() const {
        for (std::size_t i = 0; i < size_; ++i)
            if (bytes_[i] == 0) return true;
        return false;
    }

private:
    std::size_t size_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace fuzzing
