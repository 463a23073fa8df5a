/*
 * Relays an RTSP session on one thread, which polls a wake fd, the listening socket, both sides of
 * each TCP connection and each UDP pair. TCP bytes are buffered per direction and cut into whole
 * messages or '$' frames. In requests the host:port and SETUP client ports are swapped for the
 * relay's own, with answers swapped back and Content-Length recomputed. A datagram on a pair goes
 * to the player's port, but an RTP one is dropped when the seeded generator's draw is divisible by
 * dropOneIn. Stop wakes and joins the thread before freeing connections and pairs.
 */
#include "LossRelay.h"

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <cstdlib>

#include "Socket.h"

using testsrv::UniqueFd;

namespace {

// The trailing colon makes replacements match only a whole host:port.
const char kHost[] = "127.0.0.1:";

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement is not scanned again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The length of the whole message (or interleaved frame) at the start of
// `buffer`; 0 while it is incomplete.
size_t WholeLength(const std::string& buffer)
{
    if (!buffer.empty() && buffer[0] == '$') {
        if (buffer.size() < 4)
            return 0;
        // An interleaved frame is '$', a channel byte, then a 16-bit big-endian length: bytes 0x01
        // 0x2c give 4 + 300 = 304.
        size_t length = 4 + (static_cast<unsigned char>(buffer[2]) << 8 | static_cast<unsigned char>(buffer[3]));
        return buffer.size() >= length ? length : 0;
    }
    size_t end = buffer.find("\r\n\r\n");
    if (end == std::string::npos)
        return 0;
    size_t body = 0;
    // Only lines inside the header are scanned; 17 skips the CRLF (2) and "Content-Length:" (15),
    // and strtoul skips the spaces. Without the header the body is 0.
    for (size_t line = buffer.find("\r\n"); line < end; line = buffer.find("\r\n", line + 2)) {
        if (strncasecmp(buffer.c_str() + line + 2, "Content-Length:", 15) == 0)
            body = std::strtoul(buffer.c_str() + line + 17, nullptr, 10);
    }
    // With the blank line at 100 and a 20-byte body, 124 bytes must be buffered.
    return buffer.size() >= end + 4 + body ? end + 4 + body : 0;
}

// Sets the Content-Length of a message to the length of its body.
void FixContentLength(std::string& message)
{
    size_t end = message.find("\r\n\r\n");
    for (size_t line = message.find("\r\n"); line < end; line = message.find("\r\n", line + 2)) {
        if (strncasecmp(message.c_str() + line + 2, "Content-Length:", 15) != 0)
            continue;
        size_t value = line + 17;
        size_t valueEnd = message.find("\r\n", value);
        // Rewriting host:port or ports inside an SDP body changes its length; a 30-byte body gets
        // " 30".
        message.replace(value, valueEnd - value, " " + std::to_string(message.size() - end - 4));
        return;
    }
}

std::string Ports(unsigned short rtp)
{
    return "client_port=" + std::to_string(rtp) + "-" + std::to_string(rtp + 1);
}

}  // namespace

struct LossRelay::Connection {
    UniqueFd player;
    UniqueFd server;
    std::string fromPlayer;
    std::string fromServer;
};

struct LossRelay::MediaPair {
    UniqueFd rtp;
    UniqueFd rtcp;
    unsigned short port = 0;       // the relay's RTP port
    unsigned short playerRtp = 0;  // where the player listens
};

LossRelay::LossRelay(unsigned short serverPort, unsigned dropOneIn, unsigned seed)
    : m_serverPort(serverPort), m_dropOneIn(dropOneIn), m_random(seed)
{
}

LossRelay::~LossRelay()
{
    Stop();
}

bool LossRelay::Start()
{
    // Port 0 lets the system choose, and LocalPort reads the choice back for Url.
    m_listen = testsrv::ListenTcp(0);
    m_wake = testsrv::MakeWakeFd();
    if (!m_listen.Valid() || !m_wake.Valid())
        return false;
    m_port = testsrv::LocalPort(m_listen.Get());
    // The thread starts only after m_port is set.
    m_thread = std::thread([this] { Run(); });
    return true;
}

void LossRelay::Stop()
{
    if (m_thread.joinable()) {
        // The wake makes poll return so Run exits; joining first matters because the vectors
        // belong to the thread.
        testsrv::Signal(m_wake.Get());
        m_thread.join();
    }
    m_connections.clear();
    m_pairs.clear();
}

std::string LossRelay::Url(const std::string& path) const
{
    return "rtsp://" + std::string(kHost) + std::to_string(m_port) + path;
}

void LossRelay::Run()
{
    for (;;) {
        // The list is rebuilt every round because connections and pairs change. The order, wake,
        // listen, then player/server per connection and rtp/rtcp per pair, is what the index `at`
        // relies on.
        std::vector<pollfd> fds{{m_wake.Get(), POLLIN, 0}, {m_listen.Get(), POLLIN, 0}};
        for (auto& c : m_connections) {
            fds.push_back({c->player.Get(), POLLIN, 0});
            fds.push_back({c->server.Get(), POLLIN, 0});
        }
        for (auto& p : m_pairs) {
            fds.push_back({p->rtp.Get(), POLLIN, 0});
            fds.push_back({p->rtcp.Get(), POLLIN, 0});
        }
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents != 0)
            return;
        // The counts are fixed before any work; a pair opened during Pump is polled from the next
        // round.
        const size_t connections = m_connections.size();
        const size_t pairs = m_pairs.size();
        size_t at = 2;
        std::vector<size_t> ended;
        for (size_t i = 0; i < connections; ++i, at += 2) {
            Connection& c = *m_connections[i];
            // If either side fails, the connection is marked ended, and a failed player side skips
            // the server side.
            if (!((fds[at].revents == 0 || Pump(c, true)) && (fds[at + 1].revents == 0 || Pump(c, false))))
                ended.push_back(i);
        }
        for (size_t i = 0; i < pairs; ++i, at += 2) {
            MediaPair& p = *m_pairs[i];
            if (fds[at].revents != 0)
                RelayDatagram(p.rtp.Get(), p.playerRtp, true);
            if (fds[at + 1].revents != 0)
                RelayDatagram(p.rtcp.Get(), static_cast<unsigned short>(p.playerRtp + 1), false);
        }
        // A connection ends on both sides when one side ends it.
        for (auto i = ended.rbegin(); i != ended.rend(); ++i)
            m_connections.erase(m_connections.begin() + static_cast<long>(*i));
        // Accepting after the erase keeps the indices in `ended` valid.
        if (fds[1].revents != 0)
            Accept();
    }
}

void LossRelay::Accept()
{
    std::unique_ptr<Connection> c(new Connection);
    c->player = testsrv::AcceptOne(m_listen.Get(), m_wake.Get());
    c->server = UniqueFd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in server = testsrv::LoopbackAddress(m_serverPort);
    if (c->player.Valid() && c->server.Valid() &&
        connect(c->server.Get(), reinterpret_cast<sockaddr*>(&server), sizeof server) == 0)
        m_connections.push_back(std::move(c));
}

bool LossRelay::Pump(Connection& c, bool fromPlayer)
{
    std::string& buffer = fromPlayer ? c.fromPlayer : c.fromServer;
    char chunk[65536];
    // 0 means the side closed, which ends the connection.
    ssize_t n = recv(fromPlayer ? c.player.Get() : c.server.Get(), chunk, sizeof chunk, 0);
    if (n <= 0)
        return false;
    buffer.append(chunk, static_cast<size_t>(n));
    // Every complete unit is forwarded; an incomplete tail waits for the next recv.
    for (size_t length = WholeLength(buffer); length > 0; length = WholeLength(buffer)) {
        std::string message = buffer.substr(0, length);
        buffer.erase(0, length);
        // Interleaved frames pass unchanged.
        if (message[0] != '$')
            message = fromPlayer ? RewriteRequest(message) : RewriteAnswer(message);
        if (!Send(fromPlayer ? c.server.Get() : c.player.Get(), message))
            return false;
    }
    return true;
}

std::string LossRelay::RewriteRequest(std::string message)
{
    // The player addressed the relay; the server must see its own port.
    ReplaceAll(message, kHost + std::to_string(m_port), kHost + std::to_string(m_serverPort));
    // Only SETUP is looked at; "client_port=5000-5001" yields 5000, read after the 12-character
    // key.
    size_t ports = message.compare(0, 6, "SETUP ") == 0 ? message.find("client_port=") : std::string::npos;
    if (ports != std::string::npos) {
        unsigned long rtp = std::strtoul(message.c_str() + ports + 12, nullptr, 10);
        unsigned short relay = OpenPair(static_cast<unsigned short>(rtp));
        // When no pair is bound, the ports stay as sent and media goes straight to the player.
        if (relay != 0)
            ReplaceAll(message, Ports(static_cast<unsigned short>(rtp)), Ports(relay));
    }
    FixContentLength(message);
    return message;
}

std::string LossRelay::RewriteAnswer(std::string message)
{
    ReplaceAll(message, kHost + std::to_string(m_serverPort), kHost + std::to_string(m_port));
    for (auto& p : m_pairs)
        ReplaceAll(message, Ports(p->port), Ports(p->playerRtp));
    FixContentLength(message);
    return message;
}

unsigned short LossRelay::OpenPair(unsigned short playerRtp)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::unique_ptr<MediaPair> p(new MediaPair);
        p->rtp = testsrv::BindUdp(0);
        p->port = p->rtp.Valid() ? testsrv::LocalPort(p->rtp.Get()) : 0;
        // A fresh socket is tried until the RTP port is even and not 65534 and the next port can
        // also be bound, at most 50 times.
        if (p->port == 0 || p->port % 2 != 0 || p->port == 65534)
            continue;
        p->rtcp = testsrv::BindUdp(static_cast<unsigned short>(p->port + 1));
        if (!p->rtcp.Valid())
            continue;
        p->playerRtp = playerRtp;
        m_pairs.push_back(std::move(p));
        return m_pairs.back()->port;
    }
    return 0;
}

void LossRelay::RelayDatagram(int fd, unsigned short to, bool rtp)
{
    char packet[65536];
    ssize_t n = recv(fd, packet, sizeof packet, 0);
    if (n <= 0)
        return;
    // Only RTP consumes draws, so with a fixed seed the same packets, counted in arrival order,
    // are dropped on every run.
    if (rtp && m_random() % m_dropOneIn == 0) {
        m_dropped.fetch_add(1);
        return;
    }
    sockaddr_in player = testsrv::LoopbackAddress(to);
    // Sending from the receiving socket makes the relay's port the source the player sees.
    sendto(fd, packet, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&player), sizeof player);
    if (rtp)
        m_forwarded.fetch_add(1);
}

bool LossRelay::Send(int fd, const std::string& data) const
{
    return testsrv::SendAll(fd, data.data(), data.size(), m_wake.Get());
}
