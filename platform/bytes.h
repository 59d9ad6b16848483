// Appending a range of bytes to a byte vector, for everything that builds
// frames, APDUs and answers.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// gcc 12 (the mingw build, and any build that optimises) reports inserting a
// range at the end of a short vector built from a list as a copy out of the
// old storage's bounds (-Warray-bounds, and once that is off the same copy
// as -Wstringop-overread): it does not see that the insert grew the storage
// first. The report is false (gcc 13 no longer makes it), so it is silenced
// here alone; such a warning anywhere else is real.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
template <typename Iterator>
inline void appendBytes(std::vector<std::uint8_t>& to, Iterator first, Iterator last) {
    to.insert(to.end(), first, last);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace platform
