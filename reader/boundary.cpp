#include "reader/boundary.h"

namespace vomek {

std::recursive_mutex& readerLock() {
    // Never destroyed: a caller's thread still in the library while the
    // process ends must not find it gone.
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}

}  // namespace vomek
