/*
 * Serialises writes to stdout and stderr under one mutex and erases the live status line before
 * any other line is written. Live draws only on a terminal, and m_interactive is fixed at
 * construction.
 */
#include "Console.h"

#include <unistd.h>

#include <cstdio>

Console::Console() : m_interactive(isatty(STDERR_FILENO) == 1)
{
}

void Console::ClearLiveLocked()
{
    if (m_liveShown) {
        // The carriage return goes back to the line's start and ESC [K erases to its end, leaving
        // the cursor on an empty line.
        std::fputs("\r\033[K", stderr);
        m_liveShown = false;
    }
}

void Console::Result(const std::string& line)
{
    std::lock_guard<std::mutex> guard(m_lock);
    ClearLiveLocked();
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

void Console::Error(const std::string& message)
{
    std::lock_guard<std::mutex> guard(m_lock);
    ClearLiveLocked();
    std::fprintf(stderr, "streamclient: %s\n", message.c_str());
}

void Console::Diagnostic(const std::string& line)
{
    std::lock_guard<std::mutex> guard(m_lock);
    ClearLiveLocked();
    std::fprintf(stderr, "%s\n", line.c_str());
}

void Console::Live(const std::string& text)
{
    // Read without the lock because m_interactive never changes after construction.
    if (!m_interactive)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    // Each redraw overwrites the previous text and erases what is left of a longer earlier line.
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    m_liveShown = true;
}

void Console::EndLive()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ClearLiveLocked();
    std::fflush(stderr);
}
