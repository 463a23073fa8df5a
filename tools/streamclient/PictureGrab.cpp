/*
 * Maps a picture file name's ending to the library's picture type and grabs one shown frame into
 * that file, checking that a non-empty file was written.
 */
#include "PictureGrab.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>

#include "CliError.h"
#include "StreamClient.h"

namespace {

bool EndsWith(const std::string& text, const char* end)
{
    std::size_t n = std::string(end).size();
    // The match ignores case and needs at least one character before the ending, so "A.JPG" counts
    // and a bare ".bmp" does not.
    return text.size() > n && strcasecmp(text.c_str() + text.size() - n, end) == 0;
}

}  // namespace

int PictureGrab::TypeOf(const std::string& path)
{
    if (EndsWith(path, ".bmp"))
        return 0;
    if (EndsWith(path, ".jpg") || EndsWith(path, ".jpeg"))
        return 1;
    return -1;
}

std::string PictureGrab::CheckName(const std::string& path)
{
    return TypeOf(path) < 0 ? "the picture file must end in .bmp, .jpg or .jpeg: " + path : std::string();
}

std::string PictureGrab::Grab(int handle, const std::string& path)
{
    // An earlier file is removed first, so the size check below sees only what this grab wrote.
    std::remove(path.c_str());
    // For names that passed CheckName, TypeOf gives 0 or 1.
    int rc = StreamClient_GrabPic(handle, path.c_str(), static_cast<unsigned short>(TypeOf(path)));
    struct stat st;
    if (rc != 0 || stat(path.c_str(), &st) != 0 || st.st_size <= 0)
        throw CliError(ExitCode::kFailed, "grab " + path + ": no picture was written (no frame shown within 20 s)");
    return "grab " + path + ": ok, " + std::to_string(st.st_size) + " bytes";
}
