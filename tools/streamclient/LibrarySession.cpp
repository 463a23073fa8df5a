/*
 * Keeps the library open for one command. The constructor sets the optional client port base, the
 * log level and OnLine as the log callback before InitStreamClientLib. The destructor silences the
 * log before it finishes the library. OnLine keeps the most recent error lines, and TakeFailures
 * hands them to FailureReason.
 */
#include "LibrarySession.h"

#include "CliError.h"
#include "ClientPorts.h"
#include "Console.h"
#include "StreamClient.h"

namespace {
const std::size_t kKeptFailures = 16;
}

LibrarySession::LibrarySession(Console& console, bool verbose, unsigned short clientPort)
    : m_console(console), m_verbose(verbose)
{
    if (clientPort != 0)
        ClientPorts::UseBase(clientPort);
    StreamClient_SetLogLevel(verbose ? STREAMCLIENT_LOG_ALL : STREAMCLIENT_LOG_ERROR);
    StreamClient_SetLogCallback(OnLine, this);
    if (InitStreamClientLib() != 0) {
        // The callback is removed before throwing, because the destructor does not run for a
        // failed constructor and the registered pointer to this object would outlive it.
        StreamClient_SetLogCallback(nullptr, nullptr);
        throw CliError(ExitCode::kLibrary, "the library could not be initialised");
    }
}

LibrarySession::~LibrarySession()
{
    // Threads of stopped streams may still write a line: they are quieted
    // first, so that nothing reaches standard output afterwards.
    StreamClient_SetLogLevel(STREAMCLIENT_LOG_OFF);
    StreamClient_SetLogCallback(nullptr, nullptr);
    FiniStreamClientLib();
}

std::vector<std::string> LibrarySession::TakeFailures()
{
    // The lines are taken and cleared, so each explanation sees only the failures written since
    // the previous take.
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> out(m_failures.begin(), m_failures.end());
    m_failures.clear();
    return out;
}

void LibrarySession::OnLine(int level, const char* line, void* user)
{
    LibrarySession* self = static_cast<LibrarySession*>(user);
    try {
        if (self->m_verbose)
            self->m_console.Diagnostic(line);
        // Only error-level lines are kept, whatever the verbosity.
        if (level != STREAMCLIENT_LOG_ERROR)
            return;
        std::lock_guard<std::mutex> guard(self->m_lock);
        // At most 16 lines are kept; the oldest is dropped first, so the lines closest to the
        // failure remain.
        if (self->m_failures.size() == kKeptFailures)
            self->m_failures.pop_front();
        self->m_failures.emplace_back(line);
    } catch (const std::exception&) {
        // Nothing may go back into the library's thread; the line is lost.
    }
}
