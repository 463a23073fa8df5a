// The tool's output: result lines on standard output, failures and the live
// line on standard error. The live line (counters, progress bar) is redrawn
// in place and only when standard error is a terminal; other lines clear it
// first. Callable from any thread.
#ifndef SC_CLI_CONSOLE_H
#define SC_CLI_CONSOLE_H

#include <mutex>
#include <string>

class Console {
public:
    Console();

    // One line on standard output.
    void Result(const std::string& line);
    // "streamclient: <message>" on standard error.
    void Error(const std::string& message);
    // A line on standard error as it is (the library's lines with --verbose).
    void Diagnostic(const std::string& line);
    // Replaces the live line (ignored when standard error is no terminal).
    void Live(const std::string& text);
    // Removes the live line.
    void EndLive();
    bool Interactive() const { return m_interactive; }

private:
    void ClearLiveLocked();

    std::mutex m_lock;  // serialises every write of both streams
    bool m_interactive;
    bool m_liveShown = false;
};

#endif
