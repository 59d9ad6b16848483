#include "outside/bmptojpg/bmptojpg.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// libjpeg's header expects these declared first.
#include <jpeglib.h>

namespace bmptojpg {
namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // top row first
};

std::uint32_t get32(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t get16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

Result readFile(const char* path, std::vector<unsigned char>& bytes) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return kUnreadable;
    bytes.clear();
    unsigned char chunk[8192];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (bytes.size() + n > static_cast<std::size_t>(kMaxBmpFileSize)) {
            std::fclose(f);
            return kNotSupported;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return failed ? kUnreadable : kOk;
}

// An uncompressed 24-bit BMP with a BITMAPINFOHEADER or a later header.
Result parseBmp(const std::vector<unsigned char>& b, Picture& p) {
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return kNotSupported;
    const std::uint32_t offset = get32(b, 10);
    const std::uint32_t infoSize = get32(b, 14);
    const std::int32_t width = static_cast<std::int32_t>(get32(b, 18));
    const std::int32_t height = static_cast<std::int32_t>(get32(b, 22));
    if (infoSize < 40 || get16(b, 26) != 1 || get16(b, 28) != 24 || get32(b, 30) != 0) return kNotSupported;
    if (width < 1 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide) return kNotSupported;
    const bool bottomUp = height > 0;
    p.width = width;
    p.height = bottomUp ? height : -height;
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~static_cast<std::size_t>(3);
    if (offset < 14 + infoSize || offset > b.size() || (b.size() - offset) / stride < static_cast<std::size_t>(p.height)) {
        return kNotSupported;
    }
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y) {
        const unsigned char* src = b.data() + offset + stride * static_cast<std::size_t>(bottomUp ? p.height - 1 - y : y);
        unsigned char* dst = p.rgb.data() + static_cast<std::size_t>(y) * p.width * 3;
        for (int x = 0; x < p.width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return kOk;
}

// libjpeg reports errors by calling error_exit, which must not return.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void onError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
void quiet(j_common_ptr, int) {}
void quietOutput(j_common_ptr) {}

// Baseline JPEG of the picture in memory; false when libjpeg fails. Plain
// data only between setjmp and longjmp.
bool encode(const Picture& p, int quality, std::vector<unsigned char>& jpeg) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    err.base.emit_message = quiet;
    err.base.output_message = quietOutput;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(p.width);
    cinfo.image_height = static_cast<JDIMENSION>(p.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);  // TRUE: baseline tables
    cinfo.optimize_coding = TRUE;             // smaller, still baseline
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(p.rgb.data()) +
                       static_cast<std::size_t>(cinfo.next_scanline) * p.width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    jpeg.assign(buffer, buffer + size);
    std::free(buffer);
    return true;
}

Result writeFile(const char* path, const std::vector<unsigned char>& bytes) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return kNotWritten;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written) {
        std::remove(path);
        return kNotWritten;
    }
    return kOk;
}

Result convert(const char* bmpPath, const char* jpgPath) {
    if (bmpPath == nullptr || jpgPath == nullptr || *bmpPath == '\0' || *jpgPath == '\0') return kNoPath;
    std::vector<unsigned char> bytes;
    Result r = readFile(bmpPath, bytes);
    if (r != kOk) return r;
    Picture picture;
    if ((r = parseBmp(bytes, picture)) != kOk) return r;
    std::vector<unsigned char> jpeg;
    for (int quality : kQualities) {
        if (!encode(picture, quality, jpeg)) return kEncodingFailed;
        if (static_cast<long>(jpeg.size()) <= kMaxJpegSize) return writeFile(jpgPath, jpeg);
    }
    return kTooLarge;
}

}  // namespace
}  // namespace bmptojpg

extern "C" int BMPTOJPG_CALL BToJ(const char* bmpPath, const char* jpgPath) {
    return bmptojpg::convert(bmpPath, jpgPath);
}
