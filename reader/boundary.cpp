#include "reader/boundary.h"

namespace vomek {

std::recursive_mutex& readerLock() {
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace vomek
