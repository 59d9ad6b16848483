// Stand-ins of the encryptor library: one whose bEncryptWithHSM refuses,
// one that lacks the entry.
#include "stub_api.h"

extern "C" {

#ifdef FERROW_STUB_NO_ENTRY
STUB_API int STUB_CALL bDecryptWithHSM(int, const char*, const char*, const char*, char* io) {
    if (io) io[0] = '\0';
    return 1;
}
#else
STUB_API unsigned char STUB_CALL bEncryptWithHSM(int, const char*, const char*, const char*, char* io) {
    if (io) io[0] = 'X';  // whatever it leaves must not be used
    return 0;
}
#endif

}  // extern "C"
