#include "outside/unpack/unpack.h"

#include <cstdint>
#include <cstring>

namespace unpack {
namespace {

void put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, std::uint32_t v) {
    put16(p, static_cast<std::uint16_t>(v));
    put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

// BITMAPFILEHEADER and BITMAPINFOHEADER of the picture.
void writeHeader(unsigned char* bmp) {
    std::memset(bmp, 0, kHeaderSize);
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(bmp + 2, kBmpSize);
    put32(bmp + 10, kHeaderSize);
    put32(bmp + 14, 40);
    put32(bmp + 18, kWidth);
    put32(bmp + 22, kHeight);  // positive: the bottom row comes first
    put16(bmp + 26, 1);
    put16(bmp + 28, 24);
    put32(bmp + 34, kRowSize * kHeight);
    put32(bmp + 38, 3780);  // 96 dots per inch
    put32(bmp + 42, 3780);
}

int colourAt(const unsigned char* photo, int x, int y) {
    const unsigned char pair = photo[kPaletteSize + y * kSourceRowSize + x / 2];
    return x % 2 == 0 ? pair >> 4 : pair & 0x0F;
}

}  // namespace
}  // namespace unpack

using namespace unpack;

extern "C" int UNPACK_CALL Unpack(const unsigned char* photo, unsigned char* bmp) {
    if (photo == nullptr || bmp == nullptr) return 1;
    writeHeader(bmp);
    for (int row = 0; row < kHeight; ++row) {
        unsigned char* line = bmp + kHeaderSize + (kHeight - 1 - row) * kRowSize;
        for (int col = 0; col < kWidth; ++col) {
            const unsigned char* rgb = photo + 3 * colourAt(photo, col / kScale, row / kScale);
            line[3 * col] = rgb[2];
            line[3 * col + 1] = rgb[1];
            line[3 * col + 2] = rgb[0];
        }
        std::memset(line + 3 * kWidth, 0, kRowSize - 3 * kWidth);
    }
    return 0;
}
