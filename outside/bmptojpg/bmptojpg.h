// Stand-in of the outside photo converter BmpToJpg: turns a 24-bit BMP file
// into a baseline JPEG file of at most kMaxJpegSize bytes, the most the
// reader library's base64 buffer takes. Windows: BmpToJpg.dll, Linux:
// libBmpToJpg.so; the entry is __stdcall on Windows, undecorated.
#pragma once

#ifdef _WIN32
#define BMPTOJPG_CALL __stdcall
#define BMPTOJPG_API
#else
#define BMPTOJPG_CALL
#define BMPTOJPG_API __attribute__((visibility("default")))
#endif

namespace bmptojpg {

constexpr long kMaxJpegSize = 4515;
// Larger BMP files and pictures are refused.
constexpr long kMaxBmpFileSize = 16L * 1024 * 1024;
constexpr int kMaxSide = 4096;
// Tried in this order until the JPEG fits.
constexpr int kQualities[] = {90, 80, 70, 60, 50, 40, 30, 20, 10, 5, 1};

enum Result : int {
    kOk = 0,
    kNoPath = 1,         // a null or empty path
    kUnreadable = 2,     // the BMP file cannot be read
    kNotSupported = 3,   // not an uncompressed 24-bit BMP within the limits
    kEncodingFailed = 4,
    kTooLarge = 5,       // over kMaxJpegSize even at the lowest quality
    kNotWritten = 6,     // the JPEG file cannot be written (none is left)
};

}  // namespace bmptojpg

extern "C" {

// Never leaves a partial or oversized JPEG file: on failure the JPEG path
// names no file written by this call.
BMPTOJPG_API int BMPTOJPG_CALL BToJ(const char* bmpPath, const char* jpgPath);

}  // extern "C"
