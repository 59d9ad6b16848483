// Stand-ins of the national interface library for the bank card number:
// one whose iReadBankNO refuses, one that lacks the entry.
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
#endif

}  // extern "C"
