// Outside photo libraries gone wrong: a decoder and a converter that lack
// their entries, a converter whose JPEG is too large for the caller's
// base64 output, one that writes nothing. Undecorated __stdcall on Windows
// (the .def files name the entries).
#include <cstdio>
#include <vector>

#ifdef _WIN32
#define STUB_CALL __stdcall
#define STUB_API
#else
#define STUB_CALL
#define STUB_API __attribute__((visibility("default")))
#endif

extern "C" {

#if defined(PHOTO_STUB_UNPACK_NO_ENTRY)
STUB_API int STUB_CALL UnpackPhoto(const unsigned char*, unsigned char*) { return 0; }
#elif defined(PHOTO_STUB_BTOJ_NO_ENTRY)
STUB_API int STUB_CALL BmpToJpeg(const char*, const char*) { return 0; }
#elif defined(PHOTO_STUB_BTOJ_OVERSIZED)
// One byte more than a JPEG may have.
STUB_API int STUB_CALL BToJ(const char*, const char* jpgPath) {
    std::vector<unsigned char> jpeg(4516, 0x5A);
    jpeg[0] = 0xFF;
    jpeg[1] = 0xD8;
    std::FILE* f = std::fopen(jpgPath, "wb");
    if (!f) return 6;
    std::fwrite(jpeg.data(), 1, jpeg.size(), f);
    std::fclose(f);
    return 0;
}
#elif defined(PHOTO_STUB_BTOJ_SILENT)
STUB_API int STUB_CALL BToJ(const char*, const char*) { return 0; }
#endif

}  // extern "C"
