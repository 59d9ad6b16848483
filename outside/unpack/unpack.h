// Stand-in of the outside photo decoder UnPack: expands the ID card photo
// of our own 1024-byte format (README.md beside this file) into the BMP
// file image the reader library writes out. Windows: UnPack.dll, Linux:
// libUnPack.so; the entry is __stdcall on Windows, undecorated.
#pragma once

#ifdef _WIN32
#define UNPACK_CALL __stdcall
#define UNPACK_API
#else
#define UNPACK_CALL
#define UNPACK_API __attribute__((visibility("default")))
#endif

namespace unpack {

constexpr int kPhotoSize = 1024;
// A 24-bit 102 x 126 picture: 54-byte header, bottom-up rows of 308 bytes.
constexpr int kWidth = 102;
constexpr int kHeight = 126;
constexpr int kHeaderSize = 54;
constexpr int kRowSize = 308;
constexpr int kBmpSize = kHeaderSize + kRowSize * kHeight;  // 38862

// The photo inside the 1024 bytes: 16 colours, 34 x 42 pixels of 4 bits,
// each drawn as a 3 x 3 block.
constexpr int kPaletteSize = 16 * 3;
constexpr int kSourceWidth = 34;
constexpr int kSourceHeight = 42;
constexpr int kScale = 3;
constexpr int kSourceRowSize = kSourceWidth / 2;

}  // namespace unpack

extern "C" {

// Writes exactly kBmpSize bytes to `bmp`. 0 done; 1 a null argument
// (nothing written). Every 1024 bytes are a picture.
UNPACK_API int UNPACK_CALL Unpack(const unsigned char* photo, unsigned char* bmp);

}  // extern "C"
