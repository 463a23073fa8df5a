#include "RendoPictureFile.h"

#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>

#include "RendoInspect.h"

namespace {

// Owns the picture file being written; removes a half-written regular file
// unless Finish() succeeds (a device or pipe given as the path is left alone).
class OutputFile {
public:
    explicit OutputFile(const char* path) : m_path(path), m_file(fopen(path, "wbe"))
    {
        struct stat st;
        m_regular = m_file != nullptr && fstat(fileno(m_file), &st) == 0 && S_ISREG(st.st_mode);
    }
    ~OutputFile()
    {
        if (m_file != nullptr) {
            fclose(m_file);
            Discard();
        }
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    FILE* Get() const { return m_file; }
    bool Write(const void* data, size_t length) { return fwrite(data, 1, length, m_file) == length; }
    // Closes the file and keeps it if everything reached it.
    bool Finish()
    {
        bool ok = fclose(m_file) == 0;
        m_file = nullptr;
        if (!ok)
            Discard();
        return ok;
    }

private:
    void Discard()
    {
        if (m_regular)
            unlink(m_path);
    }

    const char* m_path;
    FILE* m_file;
    bool m_regular = false;
};

bool ValidFrame(const char* buffer, int size, int width, int height, int type, const char* path)
{
    if (buffer == nullptr || path == nullptr || type != RENDO_FRAME_RGB24)
        return false;
    if (width < 1 || height < 1 || width > CRendoPictureFile::kMaxSide || height > CRendoPictureFile::kMaxSide)
        return false;
    return size >= 0 && static_cast<uint64_t>(size) >= static_cast<uint64_t>(width) * height * 3;
}

void PutLe(unsigned char* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// BITMAPFILEHEADER (14 bytes) and BITMAPINFOHEADER (40 bytes) of a
// bottom-up 24-bit picture.
constexpr int kBmpHeader = 54;

void BmpHeader(unsigned char* h, int width, int height, uint32_t rowBytes)
{
    uint32_t imageBytes = rowBytes * static_cast<uint32_t>(height);
    h[0] = 'B';
    h[1] = 'M';
    PutLe(h + 2, kBmpHeader + imageBytes, 4);
    PutLe(h + 6, 0, 4);
    PutLe(h + 10, kBmpHeader, 4);
    PutLe(h + 14, 40, 4);
    PutLe(h + 18, static_cast<uint32_t>(width), 4);
    PutLe(h + 22, static_cast<uint32_t>(height), 4);
    PutLe(h + 26, 1, 2);   // planes
    PutLe(h + 28, 24, 2);  // bits per pixel
    PutLe(h + 30, 0, 4);   // no compression
    PutLe(h + 34, imageBytes, 4);
    PutLe(h + 38, 2835, 4);  // 72 dpi
    PutLe(h + 42, 2835, 4);
    PutLe(h + 46, 0, 4);
    PutLe(h + 50, 0, 4);
}

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void OnJpegError(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void IgnoreJpegMessage(j_common_ptr) {}

// Compresses the frame into `out`. Only plain C objects live in this frame,
// so that an error's longjmp skips no destructor.
bool CompressJpeg(const unsigned char* rgb, int width, int height, FILE* out)
{
    jpeg_compress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = OnJpegError;
    error.mgr.output_message = IgnoreJpegMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, CRendoPictureFile::kJpegQuality, TRUE);
    // Full-resolution colour: a grab keeps the sharp colour edges of its frame.
    cinfo.comp_info[0].h_samp_factor = 1;
    cinfo.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = static_cast<size_t>(width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Checks the frame, creates the file and lets `write` fill it; the file stays
// only when everything reached it.
template <class Write>
bool WritePicture(const char* buffer, int size, int width, int height, int type, const char* path, Write write)
{
    if (!ValidFrame(buffer, size, width, height, type, path))
        return false;
    OutputFile file(path);
    return file.Get() != nullptr && write(file, reinterpret_cast<const unsigned char*>(buffer)) && file.Finish();
}

// Rows bottom-up, pixels as B, G, R, each row padded to 4 bytes.
bool WriteBmpRows(OutputFile& file, const unsigned char* rgb, int width, int height)
{
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    unsigned char header[kBmpHeader];
    BmpHeader(header, width, height, rowBytes);
    if (!file.Write(header, sizeof(header)))
        return false;
    unsigned char row[CRendoPictureFile::kMaxSide * 3 + 4] = {};
    for (int y = height - 1; y >= 0; --y) {
        const unsigned char* src = rgb + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            row[x * 3] = src[x * 3 + 2];
            row[x * 3 + 1] = src[x * 3 + 1];
            row[x * 3 + 2] = src[x * 3];
        }
        if (!file.Write(row, rowBytes))
            return false;
    }
    return true;
}

}  // namespace

bool CRendoPictureFile::WriteBmp(const char* buffer, int size, int width, int height, int type, const char* path)
{
    return WritePicture(buffer, size, width, height, type, path, [&](OutputFile& file, const unsigned char* rgb) {
        return WriteBmpRows(file, rgb, width, height);
    });
}

bool CRendoPictureFile::WriteJpeg(const char* buffer, int size, int width, int height, int type, const char* path)
{
    return WritePicture(buffer, size, width, height, type, path, [&](OutputFile& file, const unsigned char* rgb) {
        return CompressJpeg(rgb, width, height, file.Get());
    });
}
