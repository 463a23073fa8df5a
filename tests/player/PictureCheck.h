// Checks that a grabbed picture file is a whole, readable picture of the
// decoder stand-in's frame size.
#ifndef SC_TEST_PICTURE_CHECK_H
#define SC_TEST_PICTURE_CHECK_H

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RendoInspect.h"

namespace picturecheck {

// Reads the whole file as raw bytes. If the file cannot be opened, the stream fails and the vector
// comes back empty, so ExpectBmp's size assertion reports it.
inline std::vector<unsigned char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads four bytes as a little-endian value, so bytes 36 00 00 00 give 54. The top byte is widened
// before the shift by 24 because an int-promoted byte of 0x80 or more would overflow there. The
// caller must keep at + 3 inside the buffer.
inline uint32_t Le32(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// An uncompressed 24-bit BMP of the decoder's frame size, whole.
inline void ExpectBmp(const std::string& path)
{
    std::vector<unsigned char> b = ReadFile(path);
    // 54 bytes is the 14-byte file header plus the 40-byte info header. Every offset read below
    // lies under it.
    ASSERT_GE(b.size(), 54u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // Offset 2 holds the declared file size, so a truncated file or extra trailing bytes both fail
    // here.
    EXPECT_EQ(Le32(b, 2), b.size());
    // Offsets 18 and 22 are signed. A negative height marks top-down rows, which is why only its
    // magnitude is compared.
    int32_t width = static_cast<int32_t>(Le32(b, 18));
    int32_t height = static_cast<int32_t>(Le32(b, 22));
    EXPECT_EQ(width, RENDO_FRAME_WIDTH);
    EXPECT_EQ(abs(height), RENDO_FRAME_HEIGHT);
    EXPECT_EQ(b[28] | (b[29] << 8), 24);
    EXPECT_EQ(Le32(b, 30), 0u);  // no compression
    // Each row is padded to a multiple of four bytes. Width 5 gives 15 bytes, and (15 + 3) & ~3
    // gives 16.
    size_t row = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    // Offset 10 is where the pixel data starts. From there the file must still hold every padded
    // row.
    EXPECT_GE(b.size(), Le32(b, 10) + row * abs(height));
}

// mgr must stay the first member: libjpeg keeps only its address in info->err, and JpegFail casts
// that address back to the whole struct to reach jump.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// Takes the place of libjpeg's default error_exit, which ends the process. It jumps back to
// DecodeJpeg's setjmp instead.
inline void JpegFail(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Decodes every scan line; false when the decoder reports an error.
inline bool DecodeJpeg(const std::string& path, JDIMENSION* width, JDIMENSION* height, int* components)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegFail;
    // setjmp returns 0 when first set and nonzero only after JpegFail jumps. It has to be set
    // before any libjpeg call that can fail.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        fclose(file);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    *width = info.output_width;
    *height = info.output_height;
    *components = info.output_components;
    // A single row buffer is reused for every line, for example width × 3 bytes for RGB output.
    std::vector<unsigned char> row(static_cast<size_t>(info.output_width) * info.output_components);
    // Every line is read, and the pixels are thrown away, so damage late in the data still reaches
    // JpegFail.
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    fclose(file);
    return true;
}

// A JPEG that decodes whole to three components of the decoder's frame size.
inline void ExpectJpeg(const std::string& path)
{
    JDIMENSION width = 0, height = 0;
    int components = 0;
    ASSERT_TRUE(DecodeJpeg(path, &width, &height, &components)) << path;
    EXPECT_EQ(width, static_cast<JDIMENSION>(RENDO_FRAME_WIDTH));
    EXPECT_EQ(height, static_cast<JDIMENSION>(RENDO_FRAME_HEIGHT));
    EXPECT_EQ(components, 3);
}

}  // namespace picturecheck

#endif
