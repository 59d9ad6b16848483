// JPEG bytes decoded back into RGB pixels with libjpeg, for the tests that
// check what a photo converter wrote.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <vector>

#include <cstdio>  // libjpeg's header expects it first
#include <jpeglib.h>

namespace jpegtest {

struct Decoded {
    bool ok = false;
    int width = 0, height = 0, components = 0;
    std::vector<unsigned char> rgb;
};

struct DecodeError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

inline void onDecodeError(j_common_ptr c) { std::longjmp(reinterpret_cast<DecodeError*>(c->err)->jump, 1); }

inline Decoded decode(const std::vector<unsigned char>& jpeg) {
    Decoded d;
    jpeg_decompress_struct cinfo;
    DecodeError err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = onDecodeError;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        d.ok = false;
        return d;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    d.width = static_cast<int>(cinfo.output_width);
    d.height = static_cast<int>(cinfo.output_height);
    d.components = cinfo.output_components;
    d.rgb.resize(static_cast<std::size_t>(d.width) * d.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = d.rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * d.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    d.ok = true;
    return d;
}

}  // namespace jpegtest
