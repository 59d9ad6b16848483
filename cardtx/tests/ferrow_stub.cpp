// Stand-ins of the encryptor library: one whose bEncryptWithHSM refuses,
// one that lacks the entry.
#ifdef _WIN32
#define STUB_CALL __stdcall
#define STUB_API
#else
#define STUB_CALL
#define STUB_API __attribute__((visibility("default")))
#endif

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
