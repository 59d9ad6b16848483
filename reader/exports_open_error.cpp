// The reason of the last failed open, for diagnostics: an addition to the
// reader's command set (no frame goes to the reader).
#include <cstring>

#include "reader/boundary.h"
#include "reader/device.h"
#include "reader/vomek.h"

using namespace vomek;

extern "C" VOMEK_API int VOMEK_CALL ICC_Reader_GetOpenError(char* reason, int size) noexcept {
    return serialised(0, [&] {
        const std::string& text = lastOpenFailure();
        if (reason != nullptr && size > 0) {
            const std::size_t n = text.size() < static_cast<std::size_t>(size) ? text.size() : size - 1;
            std::memcpy(reason, text.data(), n);
            reason[n] = '\0';
        }
        return static_cast<int>(text.size());
    });
}
