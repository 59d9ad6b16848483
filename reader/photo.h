// The ID card photo through the outside libraries: UnPack expands the
// card's 1024 bytes into a BMP file image, BmpToJpg turns a BMP file into a
// JPEG file. Both are loaded for each photo from beside this library.
#pragma once

#include <cstdint>
#include <vector>

namespace vomek::photo {

// Expands the card's photo into a BMP file image of VOMEK_ID_BMP_SIZE
// bytes; false when UnPack, or its entry, cannot be found.
bool unpack(const std::uint8_t* photo, std::vector<std::uint8_t>& bitmap);

// Writes a BMP file image to the caller's path; false when it cannot.
bool writeBitmap(const std::vector<std::uint8_t>& bitmap, const char* path);

// Decodes the photo into what the caller asked for, each output only when
// not null: the BMP file at bmpPath, the BMP image as hex text, the JPEG in
// base64. The JPEG passes through files of the call's own in the temporary
// directory, removed before this returns. nullptr when all went well, else
// the message (GBK) that says what failed.
const char* decode(const std::uint8_t* photo, const char* bmpPath, char* hex, char* base64Text);

}  // namespace vomek::photo
