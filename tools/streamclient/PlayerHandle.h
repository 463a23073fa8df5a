// One player of the flat API for the length of a command: created with the
// message and data callbacks, opened, played, and stopped (or destroyed) at
// the end. Session messages are printed as they come; failed steps throw a
// CliError that says why.
#ifndef SC_CLI_PLAYER_HANDLE_H
#define SC_CLI_PLAYER_HANDLE_H

#include <atomic>
#include <string>

class Console;
class LibrarySession;
class PlayerEvents;
class StreamProtocol;
class StreamUrl;

class PlayerHandle {
public:
    // `window` is handed to the library as the player's window (null: none);
    // `protocol` chooses the RTSP profile.
    PlayerHandle(LibrarySession& library, Console& console, bool tcp, void* window, PlayerEvents* events,
                 const StreamProtocol& protocol);
    ~PlayerHandle();  // Stop() or, when never opened, Destroy
    PlayerHandle(const PlayerHandle&) = delete;
    PlayerHandle& operator=(const PlayerHandle&) = delete;

    void Open(const StreamUrl& url);
    void Play();
    // TEARDOWN, then a pause for the stream's threads to end; idempotent.
    void Stop();

    int Handle() const { return m_handle; }
    bool SessionLost() const { return m_sessionLost.load(); }
    const char* Transport() const { return m_tcp ? "TCP" : "UDP"; }

private:
    static int OnData(int handle, int user, int dataType, char* data, int length);
    static int OnMessage(int handle, int message, int param, int reserved);
    static PlayerHandle* Find(int handle);

    LibrarySession& m_library;
    Console& m_console;
    PlayerEvents* m_events;
    bool m_tcp;
    int m_handle = -1;
    bool m_opened = false;
    bool m_ended = false;
    std::string m_url;    // handed to the library
    std::string m_shown;  // printed
    std::atomic<bool> m_sessionLost{false};
};

#endif
