// The library for the length of one command: initialised at construction,
// its diagnostic lines routed through the log callback. With --verbose every
// line is shown on standard error; otherwise only the failure lines are
// taken, and kept so that a failed step can say why it failed.
#ifndef SC_CLI_LIBRARY_SESSION_H
#define SC_CLI_LIBRARY_SESSION_H

#include <deque>
#include <mutex>
#include <string>
#include <vector>

class Console;

class LibrarySession {
public:
    // `clientPort`: the first local media port pair (0: the library's own,
    // from 10000). Throws CliError (kLibrary) when the library does not initialise.
    LibrarySession(Console& console, bool verbose, unsigned short clientPort = 0);
    ~LibrarySession();
    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;

    // The failure lines since the last call (at most the latest 16).
    std::vector<std::string> TakeFailures();

private:
    static void OnLine(int level, const char* line, void* user);

    Console& m_console;
    bool m_verbose;
    std::mutex m_lock;  // guards m_failures; lines come from any library thread
    std::deque<std::string> m_failures;
};

#endif
