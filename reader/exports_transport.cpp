// Exports of the transport family: open, close, RF field, hex text.
#include "reader/device.h"
#include "reader/errors.h"
#include "reader/frame.h"
#include "reader/hextext.h"
#include "reader/vomek.h"

using namespace vomek;

extern "C" {

VOMEK_API int VOMEK_CALL ICC_Reader_Open(const char* port) { return openReader(port); }

VOMEK_API int VOMEK_CALL ICC_Reader_Close(int handle) { return closeReader(handle); }

VOMEK_API int VOMEK_CALL PICC_Reader_RFControl(int handle, unsigned char mode) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    // The reply header is not judged: the status byte is the answer.
    return exchange(handle, requestFrame({0x4E, mode}))[3];
}

VOMEK_API int VOMEK_CALL HexToStr(const unsigned char* data, int len, char* out) {
    static const char digits[] = "0123456789ABCDEF";
    if (len < 1 || data == nullptr || out == nullptr) return 0;
    for (int i = 0; i < len; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0x0F];
    }
    out[2 * len] = '\0';
    return 0;
}

VOMEK_API int VOMEK_CALL StrToHex(const char* text, int len, unsigned char* out) {
    if (text == nullptr || out == nullptr) return 0;
    for (int i = 0; i < len / 2; ++i)
        out[i] = static_cast<unsigned char>(16 * lenientDigitValue(text[2 * i]) + lenientDigitValue(text[2 * i + 1]));
    return 0;
}

}  // extern "C"
