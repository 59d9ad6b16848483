// Where C callers meet the library: every export that talks to the reader
// or touches the open handles runs inside serialised(), which holds the one
// process-wide reader lock for the whole call and turns any C++ exception
// into the export's failure result.
#pragma once

#include <mutex>

namespace vomek {

// Recursive, so that a composite (a power-on with its field switch and PPS,
// a PIN wait with its cancel) holds it across the commands it is made of.
std::recursive_mutex& readerLock();

template <typename Body>
int serialised(int failure, Body&& body) noexcept {
    try {
        std::lock_guard<std::recursive_mutex> hold(readerLock());
        return body();
    } catch (...) {
        // Out of memory, above all; nothing a C caller could catch.
        return failure;
    }
}

}  // namespace vomek
