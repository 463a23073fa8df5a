// Writes an RGB24 frame (RENDO_FRAME_RGB24) as a BMP or JPEG picture file.
#ifndef RENDO_PICTURE_FILE_H
#define RENDO_PICTURE_FILE_H

class CRendoPictureFile {
public:
    // Both refuse (false, no file left behind) a null buffer or path, a type
    // other than RGB24, a size below width*height*3, or a side outside 1..kMaxSide.
    static bool WriteBmp(const char* buffer, int size, int width, int height, int type, const char* path);
    static bool WriteJpeg(const char* buffer, int size, int width, int height, int type, const char* path);

    static constexpr int kMaxSide = 8192;
    static constexpr int kJpegQuality = 90;
};

#endif
