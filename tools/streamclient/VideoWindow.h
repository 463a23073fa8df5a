// A window on the display that shows RGB24 pictures scaled to its size
// (keeping their shape), on SDL2. Every call belongs on the main thread.
// Builds without SDL2 have the class, but it never opens.
#ifndef SC_CLI_VIDEO_WINDOW_H
#define SC_CLI_VIDEO_WINDOW_H

#include <memory>
#include <string>

#include "FrameMailbox.h"

class VideoWindow {
public:
    VideoWindow();
    ~VideoWindow();
    VideoWindow(const VideoWindow&) = delete;
    VideoWindow& operator=(const VideoWindow&) = delete;

    // Opens the window; "" when it is shown, else why no window can be shown.
    std::string Open(const std::string& title);
    bool IsOpen() const;
    // Handles what happened to the window; false once the user closed it.
    bool HandleEvents();
    // Shows a picture; the window takes the picture's size at the first one.
    void Show(const FrameMailbox::Frame& frame);
    // Closes the window (also done by the destructor).
    void Close();

    unsigned long Shown() const { return m_shown; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    struct Sdl;
    std::unique_ptr<Sdl> m_sdl;
    unsigned long m_shown = 0;
    int m_width = 0;  // of the pictures shown
    int m_height = 0;
};

#endif
