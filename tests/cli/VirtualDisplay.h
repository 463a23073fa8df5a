// A virtual X display (Xvfb) for the window tests: started on a display
// number it picks itself (-displayfd), ready once it has reported it, ended
// when the object goes. Helpers find a top-level window by title, read its
// pixels and ask it to close as a window manager would.
#ifndef SC_TEST_VIRTUAL_DISPLAY_H
#define SC_TEST_VIRTUAL_DISPLAY_H

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace testutil {

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    // Copying is deleted because each object owns one server process and one X connection, and a
    // copy's destructor would kill and close them a second time.
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    // The X connection is closed first, then the server gets SIGTERM and is reaped so it leaves no
    // zombie; with m_pid at -1 (never spawned or spawn failed) no signal is sent.
    ~VirtualDisplay()
    {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // Only this fixed path is checked, and Start spawns the same path, so the two must stay in
    // step.
    static bool Available() { return access("/usr/bin/Xvfb", X_OK) == 0; }

    // Starts the server and connects to it; false when either fails.
    bool Start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The pipe's write end becomes the child's fd 3, the number given to -displayfd, so Xvfb
        // writes its chosen display number and a newline into the pipe.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        // Xvfb's own output goes to /dev/null so it does not mix into the test's output.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // A 24-bit screen gives 8-bit colour masks, which Pixels relies on; 1024x768 holds the
        // 320x240 test window.
        std::vector<std::string> args{"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                                      "1024x768x24"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end is closed so that, once Xvfb exits, read sees end of
        // file and ReadLine returns at once instead of waiting out its timeout.
        close(fds[1]);
        if (rc != 0) {
            // Reset so the destructor does not signal a process that was never created.
            m_pid = -1;
            close(fds[0]);
            return false;
        }
        std::string number = ReadLine(fds[0], std::chrono::seconds(20));
        close(fds[0]);
        // The server may still be running here; m_pid stays set, so the destructor still ends it.
        if (number.empty())
            return false;
        m_name = ":" + number;
        m_display = XOpenDisplay(m_name.c_str());
        return m_display != nullptr;
    }

    // ":N", for DISPLAY.
    const std::string& Name() const { return m_name; }

    // The top-level window whose title begins with `prefix`; 0 when none.
    Window FindWindow(const std::string& prefix)
    {
        // XQueryTree overwrites root; only the root's direct children are searched, so a window
        // reparented below another would not be found.
        Window root = DefaultRootWindow(m_display), parent, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(m_display, root, &root, &parent, &children, &count) == 0)
            return 0;
        // Children come in stacking order, bottom first, and the loop stops at the first match.
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            char* title = nullptr;
            if (XFetchName(m_display, children[i], &title) != 0 && title != nullptr) {
                // A title shorter than the prefix compares unequal.
                if (std::string(title).compare(0, prefix.size(), prefix) == 0)
                    found = children[i];
                XFree(title);
            }
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    // The window's size; false when it is gone or not shown.
    bool ShownSize(Window window, int* width, int* height)
    {
        XWindowAttributes a;
        // IsViewable needs the window and every ancestor mapped; the size excludes the border.
        if (XGetWindowAttributes(m_display, window, &a) == 0 || a.map_state != IsViewable)
            return false;
        *width = a.width;
        *height = a.height;
        return true;
    }

    // The window's pixels as RGB24 rows top-down; empty when unreadable.
    std::vector<unsigned char> Pixels(Window window, int width, int height)
    {
        std::vector<unsigned char> rgb;
        // A null image leaves rgb empty, so callers must not index it blindly.
        XImage* image = XGetImage(m_display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr)
            return rgb;
        // The size_t cast comes before the multiplication: 320x240 gives 230400 bytes.
        rgb.reserve(static_cast<size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // XGetPixel deals with the image's byte order and pixel size; each mask picks a
                // channel and Shift moves it to bit 0, e.g. a red mask of 0xff0000 shifts by 16.
                unsigned long p = XGetPixel(image, x, y);
                rgb.push_back(static_cast<unsigned char>((p & image->red_mask) >> Shift(image->red_mask)));
                rgb.push_back(static_cast<unsigned char>((p & image->green_mask) >> Shift(image->green_mask)));
                rgb.push_back(static_cast<unsigned char>((p & image->blue_mask) >> Shift(image->blue_mask)));
            }
        }
        XDestroyImage(image);
        return rgb;
    }

    // Asks the window to close, as a window manager does for its close button.
    void RequestClose(Window window)
    {
        // Zeroed so the unused data.l[2..4] are 0.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the event goes to the client that created the window; the flush
        // sends it now, since nothing later may.
        XSendEvent(m_display, window, False, NoEventMask, &e);
        XFlush(m_display);
    }

private:
    // Counts trailing zero bits; a zero mask gives 0.
    static int Shift(unsigned long mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        return shift;
    }

    // One deadline covers every pass; timeout, poll error, end of file or read error all give an
    // empty string, and bytes after the first newline are dropped.
    static std::string ReadLine(int fd, std::chrono::milliseconds timeout)
    {
        std::string text;
        auto end = std::chrono::steady_clock::now() + timeout;
        while (text.find('\n') == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::string();
            char buf[32];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                return std::string();
            text.append(buf, static_cast<size_t>(n));
        }
        return text.substr(0, text.find('\n'));
    }

    pid_t m_pid = -1;
    std::string m_name;
    // Null until Start connects; the window helpers use it unchecked, so they need a successful
    // Start.
    Display* m_display = nullptr;
};

}  // namespace testutil

#endif
