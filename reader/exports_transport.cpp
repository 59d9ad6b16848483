// Exports of the transport family: open, close, RF field, hex text, the
// polling pace.
#include "reader/boundary.h"
#include "reader/command.h"
#include "reader/device.h"
#include "reader/hextext.h"
#include "reader/polling.h"
#include "reader/vomek.h"

using namespace vomek;

extern "C" {

VOMEK_API int VOMEK_CALL ICC_Reader_Open(const char* port) noexcept {
    return serialised(VOMEK_E_NO_READER, [&] { return openReader(port); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_Close(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return closeReader(handle); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_RFControl(int handle, unsigned char mode) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return switchField(handle, mode); });
}

VOMEK_API int VOMEK_CALL HexToStr(const unsigned char* data, int len, char* out) noexcept {
    if (len < 1 || data == nullptr || out == nullptr) return VOMEK_OK;
    writeHex(data, static_cast<std::size_t>(len), out);
    return VOMEK_OK;
}

VOMEK_API int VOMEK_CALL StrToHex(const char* text, int len, unsigned char* out) noexcept {
    if (text == nullptr || out == nullptr || len < 2) return VOMEK_OK;
    readHexLeniently(text, static_cast<std::size_t>(len), out);
    return VOMEK_OK;
}

VOMEK_API int VOMEK_CALL ICC_Reader_SetPolling(int firstWaitMs, int busyPollMs) noexcept {
    return setPolling(firstWaitMs, busyPollMs);
}

}  // extern "C"
