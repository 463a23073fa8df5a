/*
 * Sends one stream's media on its own thread. Open makes a UDP socket or a TCP listening socket on
 * a system-chosen port, plus two wake fds, and starts Run, which accepts one TCP client if needed
 * and then sends RTP packets, from the packet file or built in place, or a download's raw
 * recording. Play and Pause change an atomic state and signal m_kickFd so a waiting thread
 * re-reads it; Stop sets kStopped, signals m_stopFd and joins. Each packet or chunk sent is added
 * to the ServerRecord.
 */
#include "MediaStream.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <poll.h>

#include "Socket.h"

namespace testsrv {

namespace {

constexpr std::size_t kRtpHeader = 12;
constexpr unsigned kSsrc = 0x5354524D;
constexpr unsigned kTimestampStep = 3600;

// Writes the low `bytes` bytes of value, most significant first: PutBe(p, 0x1234, 2) stores 0x12
// then 0x34.
void PutBe(char* p, unsigned value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        p[i] = static_cast<char>(value & 0xFF);
}

}  // namespace

MediaStream::MediaStream(const Config& config, const MediaContent& content, ServerRecord& record, Kind kind,
                         unsigned short clientPort)
    : m_config(config), m_content(content), m_record(record), m_kind(kind), m_clientPort(clientPort)
{
}

MediaStream::MediaStream(const Config& config, std::shared_ptr<const MediaContent> content, ServerRecord& record,
                         Kind kind, unsigned short clientPort)
    : m_config(config), m_ownContent(std::move(content)), m_content(*m_ownContent), m_record(record), m_kind(kind),
      m_clientPort(clientPort)
{
}

MediaStream::~MediaStream()
{
    Stop();
}

bool MediaStream::Open()
{
    // Port 0 lets the system choose; LocalPort then reads the port for the SETUP answer.
    m_socket = m_kind == Kind::Udp ? BindUdp(0) : ListenTcp(0);
    m_stopFd = MakeWakeFd();
    m_kickFd = MakeWakeFd();
    if (!m_socket.Valid() || !m_stopFd.Valid() || !m_kickFd.Valid())
        return false;
    m_serverPort = LocalPort(m_socket.Get());
    // Synthetic packets reuse one buffer of header plus packetSize bytes.
    if (m_content.filePackets.empty())
        m_packet.assign(kRtpHeader + m_config.packetSize, 0);
    m_thread = std::thread(&MediaStream::Run, this);
    return true;
}

void MediaStream::SetState(State s)
{
    int cur = m_state.load();
    // The compare-exchange loop keeps a stopped stream stopped: once kStopped is read, Play or
    // Pause cannot revive it.
    while (cur != kStopped && !m_state.compare_exchange_weak(cur, s)) {
    }
    // The kick wakes a thread waiting in WaitForChange so it re-reads the state.
    if (m_kickFd.Valid())
        Signal(m_kickFd.Get());
}

void MediaStream::Play()
{
    SetState(kPlaying);
}

void MediaStream::Pause()
{
    SetState(kPaused);
}

void MediaStream::Stop()
{
    // The state is stored before the signal so a thread woken by it already sees kStopped.
    m_state.store(kStopped);
    if (m_stopFd.Valid())
        Signal(m_stopFd.Get());
    if (m_thread.joinable())
        m_thread.join();
    // The socket closes only after the thread has ended, so the thread never uses a closed
    // descriptor.
    m_socket.Reset();
}

void MediaStream::Run()
{
    if (m_kind == Kind::Udp) {
        RunPackets(m_socket.Get());
        return;
    }
    // TCP kinds first wait for one client connection; a stop during that wait ends the thread.
    UniqueFd conn = AcceptOne(m_socket.Get(), m_stopFd.Get());
    if (!conn.Valid())
        return;
    m_record.MediaConnectionAccepted();
    if (m_kind == Kind::Download)
        RunDownload(conn.Get());
    else
        RunPackets(conn.Get());
    // The connection stays open until the stream is stopped (TEARDOWN).
    WaitFd(-1, 0, m_stopFd.Get(), -1);
}

void MediaStream::RunDownload(int fd)
{
    // Unless downloadAtOnce is set, the download holds until PLAY; a 10000-byte recording with
    // downloadChunk 4096 then goes out as 4096, 4096 and 1808 bytes.
    while (!m_config.downloadAtOnce && m_state.load() != kPlaying && m_state.load() != kStopped)
        WaitForChange(-1);
    const std::string& data = m_content.recording;
    // A downloadChunk of 0 sends the whole recording in one chunk.
    std::size_t chunk = m_config.downloadChunk ? m_config.downloadChunk : data.size();
    for (std::size_t off = 0; off < data.size() && m_state.load() != kStopped; off += chunk) {
        std::size_t len = std::min(chunk, data.size() - off);
        if (!SendAll(fd, data.data() + off, len, m_stopFd.Get()))
            return;
        m_record.AddMedia(data.data() + off, len);
        if (m_config.downloadIntervalMs > 0 && !SleepUnlessWoken(m_stopFd.Get(), m_config.downloadIntervalMs))
            return;
    }
}

// Sends packets while playing; returns when stopped, when the packets run out
// or when the client's side fails.
void MediaStream::RunPackets(int fd)
{
    std::size_t next = 0;
    // An idle or paused stream blocks on the kick fd; packetIntervalMs paces the sends, but a
    // state change cuts that wait short.
    while (m_state.load() != kStopped && HasPacket(next)) {
        if (m_state.load() != kPlaying) {
            WaitForChange(-1);
            continue;
        }
        if (!SendPacket(fd, next))
            return;
        ++next;
        if (m_config.packetIntervalMs > 0)
            WaitForChange(m_config.packetIntervalMs);
    }
}

bool MediaStream::HasPacket(std::size_t index) const
{
    if (!m_content.filePackets.empty())
        return index < m_content.filePackets.size();
    // Without a packet file, a packetCount of 0 or less means synthetic packets never run out.
    return m_config.packetCount <= 0 || index < static_cast<std::size_t>(m_config.packetCount);
}

void MediaStream::WaitForChange(int timeoutMs)
{
    // Only a ready kick fd is drained, so the next wait blocks again until another state change.
    if (WaitFd(m_kickFd.Get(), POLLIN, m_stopFd.Get(), timeoutMs) == WaitResult::Ready)
        Drain(m_kickFd.Get());
}

const char* MediaStream::BuildSynthetic(std::size_t index, std::size_t& len)
{
    char* p = m_packet.data();
    unsigned seq = static_cast<unsigned>(index & 0xFFFF);
    p[0] = static_cast<char>(0x80);  // version 2, no padding, extension or CSRCs
    p[1] = 96;                       // dynamic payload type, marker clear
    PutBe(p + 2, seq, 2);
    PutBe(p + 4, static_cast<unsigned>(index * kTimestampStep), 4);
    PutBe(p + 8, kSsrc, 4);
    // The payload is a pattern of packet index and offset: index 1, offset 12 gives byte 19.
    for (std::size_t i = kRtpHeader; i < m_packet.size(); ++i)
        p[i] = static_cast<char>((index * 7 + i) & 0xFF);
    len = m_packet.size();
    return p;
}

bool MediaStream::SendPacket(int fd, std::size_t index)
{
    std::size_t len = 0;
    const char* data = nullptr;
    if (m_content.filePackets.empty()) {
        data = BuildSynthetic(index, len);
    } else {
        data = m_content.filePackets[index].data();
        len = m_content.filePackets[index].size();
    }
    if (m_kind == Kind::Udp) {
        sockaddr_in to = LoopbackAddress(m_clientPort);
        ssize_t n = ::sendto(fd, data, len, MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        // A UDP packet dropped because the socket is full or the client port refused is skipped:
        // the loop goes on but the packet is not recorded.
        if (n != static_cast<ssize_t>(len))
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED;  // dropped, go on
    } else if (!SendAll(fd, data, len, m_stopFd.Get())) {
        return false;
    }
    m_record.AddMedia(data, len);
    return true;
}

}  // namespace testsrv
