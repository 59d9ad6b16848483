#include "reader/boundary.h"

#include <new>

namespace vomek {

std::recursive_mutex& readerLock() {
    // Never destroyed: a caller's thread still in the library while the
    // process ends must not find it gone. Built in the library's own
    // storage, not on the heap, so that unloading the library leaks nothing.
    alignas(std::recursive_mutex) static unsigned char storage[sizeof(std::recursive_mutex)];
    static std::recursive_mutex* lock = new (storage) std::recursive_mutex;
    return *lock;
}

}  // namespace vomek
