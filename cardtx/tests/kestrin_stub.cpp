// Stand-ins of the national interface library for the bank card number
// and the device information: one whose iReadBankNO and iGetDeviceInfo
// refuse, one that lacks them.
#include "stub_api.h"

extern "C" {

#ifdef KESTRIN_STUB_NO_ENTRY
STUB_API int STUB_CALL iReadSFZ(char* out) {
    if (out) out[0] = '\0';
    return 0;
}
#else
STUB_API int STUB_CALL iReadBankNO(int, char* out) {
    if (out) out[0] = 'X';  // whatever it leaves must not show
    return 7;
}
// Refuses, and fills all of its 256 bytes without a terminator.
STUB_API int STUB_CALL iGetDeviceInfo(char* out) {
    if (out)
        for (int i = 0; i < 256; ++i) out[i] = 'A';
    return 9;
}
#endif

}  // extern "C"
