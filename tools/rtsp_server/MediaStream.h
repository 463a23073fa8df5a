// The media of one SETUP: a UDP socket that sends RTP to the client's port, or
// a TCP socket that accepts the client's media connection and writes RTP or a
// download's bytes to it. One thread per stream; the control connection that
// made it drives it with Play, Pause and Stop.
#ifndef TESTSRV_MEDIA_STREAM_H
#define TESTSRV_MEDIA_STREAM_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "MediaContent.h"
#include "ServerRecord.h"
#include "UniqueFd.h"

namespace testsrv {

class MediaStream {
public:
    enum class Kind { Udp, Tcp, Download };

    MediaStream(const Config& config, const MediaContent& content, ServerRecord& record, Kind kind,
                unsigned short clientPort);
    // A stream that keeps its own content (one recording of a folder).
    MediaStream(const Config& config, std::shared_ptr<const MediaContent> content, ServerRecord& record, Kind kind,
                unsigned short clientPort);
    ~MediaStream();  // Stop()
    MediaStream(const MediaStream&) = delete;
    MediaStream& operator=(const MediaStream&) = delete;

    // Makes the socket and starts the thread; false when the socket fails.
    bool Open();
    unsigned short ServerPort() const { return m_serverPort; }
    void Play();   // starts or resumes sending packets; releases a held download
    void Pause();
    void Stop();   // ends the thread, closes the sockets; idempotent

private:
    enum State { kIdle, kPlaying, kPaused, kStopped };

    void Run();
    void RunDownload(int fd);
    void RunPackets(int fd);
    bool SendPacket(int fd, std::size_t index);
    const char* BuildSynthetic(std::size_t index, std::size_t& len);
    bool HasPacket(std::size_t index) const;
    void WaitForChange(int timeoutMs);
    void SetState(State s);

    const Config& m_config;
    std::shared_ptr<const MediaContent> m_ownContent;  // null: the server's content
    const MediaContent& m_content;
    ServerRecord& m_record;
    const Kind m_kind;
    const unsigned short m_clientPort;
    unsigned short m_serverPort = 0;
    UniqueFd m_socket;  // UDP socket, or the TCP listening socket
    UniqueFd m_stopFd;  // signalled once by Stop(); never drained
    UniqueFd m_kickFd;  // signalled on every state change; drained by the thread
    std::atomic<int> m_state{kIdle};
    std::vector<char> m_packet;  // synthetic packet buffer, allocated once
    std::thread m_thread;
};

}  // namespace testsrv

#endif
