// A picture of the stream a player shows, into a .bmp or .jpg file. The
// player needs a window handle for its decoder to show frames.
#ifndef SC_CLI_PICTURE_GRAB_H
#define SC_CLI_PICTURE_GRAB_H

#include <string>

class PictureGrab {
public:
    // The library's picture type for a path: 0 for .bmp, 1 for .jpg or
    // .jpeg; -1 for any other ending.
    static int TypeOf(const std::string& path);
    // A CLI11 check: "" for a usable ending, else the reason.
    static std::string CheckName(const std::string& path);
    // Grabs the next shown frame of `handle` (waits up to 20 s); returns the
    // result line, or throws CliError (kFailed) when no picture was written.
    static std::string Grab(int handle, const std::string& path);
};

#endif
