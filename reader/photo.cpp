#include "reader/photo.h"

#include <cstring>
#include <string>

#include "platform/system.h"
#include "reader/base64.h"
#include "reader/hextext.h"
#include "reader/module_paths.h"
#include "reader/texts.h"
#include "reader/vomek.h"

// The outside libraries' entries: the standard Windows calling convention
// there, the C one elsewhere.
#ifdef _WIN32
#define PHOTO_CALL __stdcall
#else
#define PHOTO_CALL
#endif

namespace vomek::photo {
namespace {

// Unpack(the card's 1024 bytes, VOMEK_ID_BMP_SIZE bytes out); its result is
// not telling and not used.
using UnpackFn = int(PHOTO_CALL*)(const unsigned char* photo, unsigned char* bitmap);
// BToJ(BMP file, JPEG file to write); the JPEG file itself is the answer.
using BToJFn = int(PHOTO_CALL*)(const char* bmpPath, const char* jpgPath);

static_assert(base64Length(VOMEK_ID_JPEG_MAX) < VOMEK_ID_PHOTO_BASE64_SIZE, "the largest JPEG fits the base64 output");
static_assert(2 * VOMEK_ID_BMP_SIZE < VOMEK_ID_PHOTO_HEX_SIZE, "the bitmap fits the hex output");

// The JPEG of the bitmap in `jpeg`, or the message saying why there is none.
const char* convertToJpeg(const std::vector<std::uint8_t>& bitmap, std::vector<unsigned char>& jpeg) {
    platform::LoadedLibrary converter(bmpToJpgLibraryPath());
    auto bToJ = reinterpret_cast<BToJFn>(converter.symbol("BToJ"));
    if (bToJ == nullptr) return text::kBmpToJpgMissing;
    // Files of this call alone: another process decoding a photo at the same
    // time has its own.
    platform::TempFile bmp(".bmp");
    platform::TempFile jpg(".jpg");
    if (!bmp || !jpg || !platform::writeFile(bmp.path(), bitmap.data(), bitmap.size())) return text::kPhotoFailed;
    bToJ(bmp.path().c_str(), jpg.path().c_str());
    // A JPEG that would not fit the caller's base64 output is no answer.
    if (!platform::readFile(jpg.path(), jpeg, VOMEK_ID_JPEG_MAX) || jpeg.empty()) return text::kPhotoFailed;
    return nullptr;
}

}  // namespace

bool unpack(const std::uint8_t* photo, std::vector<std::uint8_t>& bitmap) {
    platform::LoadedLibrary decoder(unpackLibraryPath());
    auto unpackFn = reinterpret_cast<UnpackFn>(decoder.symbol("Unpack"));
    if (unpackFn == nullptr) return false;
    bitmap.assign(VOMEK_ID_BMP_SIZE, 0);
    unpackFn(photo, bitmap.data());
    return true;
}

bool writeBitmap(const std::vector<std::uint8_t>& bitmap, const char* path) {
    return platform::writeFile(path, bitmap.data(), bitmap.size());
}

const char* decode(const std::uint8_t* photo, const char* bmpPath, char* hex, char* base64Text) {
    std::vector<std::uint8_t> bitmap;
    if (!unpack(photo, bitmap)) return text::kUnpackMissing;
    const char* failure = nullptr;
    if (bmpPath != nullptr && !writeBitmap(bitmap, bmpPath)) failure = text::kPhotoFailed;
    if (hex != nullptr) writeHex(bitmap.data(), bitmap.size(), hex);
    std::vector<unsigned char> jpeg;
    if (const char* why = convertToJpeg(bitmap, jpeg)) return why;
    if (base64Text != nullptr) {
        const std::string text = base64(jpeg.data(), jpeg.size());
        std::memcpy(base64Text, text.c_str(), text.size() + 1);
    }
    return failure;
}

}  // namespace vomek::photo
