// Stand-in for the national social-security-card interface: answers with
// fixed sample data so that the forwarding through the transaction library
// can be exercised without the real library.
#include <cstring>

#ifdef _WIN32
#define KESTRIN_CALL __stdcall
#define KESTRIN_API
#else
#define KESTRIN_CALL
#define KESTRIN_API __attribute__((visibility("default")))
#endif

extern "C" {

// Bank card number linked to the card. Mode 1 reads it from the contact card.
KESTRIN_API int KESTRIN_CALL iReadBankNO(int mode, char* out) {
    if (out == nullptr) return -1;
    if (mode != 1) {
        std::strcpy(out, "mode not supported");
        return -2;
    }
    std::strcpy(out, "6217000010012345678");
    return 0;
}

}  // extern "C"
