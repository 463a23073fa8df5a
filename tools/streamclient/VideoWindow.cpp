#include "VideoWindow.h"

#include <algorithm>
#include <cstdlib>

#ifdef SC_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

bool Named(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

bool HasDisplay()
{
    return Named("DISPLAY") || Named("WAYLAND_DISPLAY");
}

}  // namespace

#ifdef SC_HAVE_SDL2

namespace {

const int kStartWidth = 640;
const int kStartHeight = 360;

}  // namespace

struct VideoWindow::Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;

    ~Sdl()
    {
        if (texture != nullptr)
            SDL_DestroyTexture(texture);
        if (renderer != nullptr)
            SDL_DestroyRenderer(renderer);
        if (window != nullptr)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // Sizes the window to a picture, shrunk to fit the display, and centres it.
    void FitTo(int width, int height)
    {
        SDL_Rect room{0, 0, width, height};
        int display = SDL_GetWindowDisplayIndex(window);
        if (display >= 0)
            SDL_GetDisplayUsableBounds(display, &room);
        double scale = std::min({1.0, static_cast<double>(room.w) / width, static_cast<double>(room.h) / height});
        SDL_SetWindowSize(window, std::max(1, static_cast<int>(width * scale)), std::max(1, static_cast<int>(height * scale)));
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(std::max(display, 0)),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(std::max(display, 0)));
    }

    void Clear()
    {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
    }
};

VideoWindow::VideoWindow() = default;
VideoWindow::~VideoWindow() = default;

std::string VideoWindow::Open(const std::string& title)
{
    if (!HasDisplay())
        return "there is no display";
    // Ctrl-C stays the program's own; SDL installs no signal handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Only the display named, never an off-screen or console stand-in.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, Named("WAYLAND_DISPLAY") ? "wayland,x11" : "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::string why = std::string("the display cannot be opened (") + SDL_GetError() + ")";
        SDL_Quit();
        return why;
    }
    m_sdl.reset(new Sdl);
    m_sdl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kStartWidth,
                                     kStartHeight, SDL_WINDOW_RESIZABLE);
    if (m_sdl->window != nullptr)
        m_sdl->renderer = SDL_CreateRenderer(m_sdl->window, -1, 0);
    if (m_sdl->renderer == nullptr) {
        std::string why = std::string("the window cannot be made (") + SDL_GetError() + ")";
        m_sdl.reset();
        return why;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    m_sdl->Clear();
    return std::string();
}

bool VideoWindow::IsOpen() const
{
    return m_sdl != nullptr;
}

bool VideoWindow::HandleEvents()
{
    if (!m_sdl)
        return true;
    bool open = true;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
            open = false;
    }
    return open;
}

void VideoWindow::Show(const FrameMailbox::Frame& frame)
{
    if (!m_sdl)
        return;
    if (frame.width != m_width || frame.height != m_height) {
        if (m_sdl->texture != nullptr)
            SDL_DestroyTexture(m_sdl->texture);
        m_sdl->texture = SDL_CreateTexture(m_sdl->renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                           frame.width, frame.height);
        if (m_sdl->texture == nullptr) {
            m_width = m_height = 0;
            return;
        }
        if (m_width == 0)
            m_sdl->FitTo(frame.width, frame.height);
        SDL_RenderSetLogicalSize(m_sdl->renderer, frame.width, frame.height);
        m_width = frame.width;
        m_height = frame.height;
    }
    SDL_UpdateTexture(m_sdl->texture, nullptr, frame.pixels.data(), frame.width * 3);
    SDL_SetRenderDrawColor(m_sdl->renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_sdl->renderer);
    SDL_RenderCopy(m_sdl->renderer, m_sdl->texture, nullptr, nullptr);
    SDL_RenderPresent(m_sdl->renderer);
    ++m_shown;
}

void VideoWindow::Close()
{
    m_sdl.reset();
}

#else  // no SDL2: no window

struct VideoWindow::Sdl {
};

VideoWindow::VideoWindow() = default;
VideoWindow::~VideoWindow() = default;

std::string VideoWindow::Open(const std::string&)
{
    return HasDisplay() ? "this build of streamclient has no window support (SDL2)" : "there is no display";
}

bool VideoWindow::IsOpen() const
{
    return false;
}

bool VideoWindow::HandleEvents()
{
    return true;
}

void VideoWindow::Show(const FrameMailbox::Frame&) {}

void VideoWindow::Close() {}

#endif
