/*
 * Implements RtspTestServer over a hidden Impl. Start loads the media content, opens the listening
 * socket and a wake descriptor, then runs Accept on its own thread. Accept makes a
 * ControlConnection for each accepted socket and numbers them from 1; each connection reports its
 * newest stream back through a hook. m_connections, m_lastStream and m_lastConnection are shared
 * between the accept thread, the connection threads and the public calls under m_mu, while the
 * query members forward straight to ServerRecord. Stop wakes the accept thread, joins it, then
 * stops every connection still listed.
 */
#include "RtspTestServer.h"

#include <poll.h>

#include <list>
#include <mutex>
#include <thread>

#include "ControlConnection.h"
#include "MediaContent.h"
#include "ServerRecord.h"
#include "Socket.h"

namespace testsrv {

// The listener and the connections. m_mu guards m_connections, m_lastStream
// and m_lastConnection; it is never held while joining a thread.
class RtspTestServer::Impl {
public:
    explicit Impl(Config config)
        : m_config(std::move(config)), m_record(m_config.keepMedia,
                                                {m_config.bri, m_config.con, m_config.sat, m_config.hue})
    {
    }

    bool Start();
    void Stop();
    void Accept();
    void Reap();
    std::list<std::shared_ptr<ControlConnection>> TakeConnections();

    Config m_config;
    MediaContent m_content;
    ServerRecord m_record;
    UniqueFd m_listen;
    UniqueFd m_stopFd;
    unsigned short m_port = 0;
    std::thread m_thread;
    std::mutex m_mu;
    std::list<std::shared_ptr<ControlConnection>> m_connections;
    std::weak_ptr<MediaStream> m_lastStream;
    std::weak_ptr<ControlConnection> m_lastConnection;
    int m_accepted = 0;
    bool m_started = false;
};

bool RtspTestServer::Impl::Start()
{
    // A server runs once: m_started is checked first, and it is set only after the content has
    // loaded.
    if (m_started || !m_content.Load(m_config))
        return false;
    m_started = true;
    m_listen = ListenTcp(m_config.port);
    m_stopFd = MakeWakeFd();
    if (!m_listen.Valid() || !m_stopFd.Valid()) {
        m_listen.Reset();
        return false;
    }
    m_port = LocalPort(m_listen.Get());
    // The thread starts only after m_port and both descriptors are set, because Accept reads them
    // without m_mu.
    m_thread = std::thread(&Impl::Accept, this);
    return true;
}

void RtspTestServer::Impl::Accept()
{
    for (;;) {
        // An invalid descriptor ends the loop and with it the thread; Stop relies on this after
        // signalling m_stopFd.
        UniqueFd fd = AcceptOne(m_listen.Get(), m_stopFd.Get());
        if (!fd.Valid())
            return;
        // Ended connections are joined here at each accept, so a long run does not keep finished
        // threads until Stop.
        Reap();
        // The hook runs on the connection's thread, so it takes m_mu to publish the stream that
        // StartMedia and StopMedia read.
        auto hook = [this](const std::shared_ptr<MediaStream>& s) {
            std::lock_guard<std::mutex> lock(m_mu);
            m_lastStream = s;
        };
        // m_accepted is touched only on this thread; it counts up even when Start fails, so
        // connection numbers can skip.
        auto conn = std::make_shared<ControlConnection>(++m_accepted, std::move(fd), m_config, m_content, m_record,
                                                        hook);
        if (!conn->Start())
            continue;
        // The lock is taken only after Start succeeds and is released at the end of the iteration,
        // before the next blocking accept.
        std::lock_guard<std::mutex> lock(m_mu);
        m_connections.push_back(conn);
        m_lastConnection = conn;
    }
}

// Joins the connections whose threads have ended.
void RtspTestServer::Impl::Reap()
{
    std::list<std::shared_ptr<ControlConnection>> done;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            // next is taken before the splice, because the splice moves the node into done and the
            // walk would continue through done.
            auto next = std::next(it);
            if ((*it)->Finished())
                done.splice(done.end(), m_connections, it);
            it = next;
        }
    }
    // Stop runs after m_mu is released, since it joins a thread whose hook may itself need m_mu.
    for (auto& conn : done)
        conn->Stop();
}

std::list<std::shared_ptr<ControlConnection>> RtspTestServer::Impl::TakeConnections()
{
    std::lock_guard<std::mutex> lock(m_mu);
    // Moving the list out under the lock lets the caller stop each connection with m_mu free;
    // connections added later are not in the returned list.
    return std::move(m_connections);
}

void RtspTestServer::Impl::Stop()
{
    // Order matters: waking and joining the accept thread first means no connection can be added
    // after TakeConnections. A second Stop finds the thread not joinable and no connections.
    if (m_stopFd.Valid())
        Signal(m_stopFd.Get());
    if (m_thread.joinable())
        m_thread.join();
    for (auto& conn : TakeConnections())
        conn->Stop();
    m_listen.Reset();
}

RtspTestServer::RtspTestServer() : RtspTestServer(Config()) {}

RtspTestServer::RtspTestServer(Config config) : m_impl(std::make_unique<Impl>(std::move(config))) {}

RtspTestServer::~RtspTestServer()
{
    Stop();
}

bool RtspTestServer::Start()
{
    return m_impl->Start();
}

void RtspTestServer::Stop()
{
    m_impl->Stop();
}

unsigned short RtspTestServer::Port() const
{
    return m_impl->m_port;
}

void RtspTestServer::AddRule(Rule rule)
{
    m_impl->m_record.AddRule(std::move(rule));
}

void RtspTestServer::ClearRules()
{
    m_impl->m_record.ClearRules();
}

std::vector<Request> RtspTestServer::Requests() const
{
    return m_impl->m_record.Requests();
}

std::optional<Request> RtspTestServer::WaitForRequest(std::size_t n, std::chrono::milliseconds timeout) const
{
    return m_impl->m_record.WaitForRequest(n, timeout);
}

std::optional<Request> RtspTestServer::WaitForMethod(const std::string& method, int nth,
                                                     std::chrono::milliseconds timeout) const
{
    return m_impl->m_record.WaitForMethod(method, nth, timeout);
}

int RtspTestServer::CountMethod(const std::string& method) const
{
    return m_impl->m_record.CountMethod(method);
}

std::vector<std::string> RtspTestServer::Malformed() const
{
    return m_impl->m_record.Malformed();
}

std::uint64_t RtspTestServer::MediaPackets() const
{
    return m_impl->m_record.MediaPackets();
}

std::uint64_t RtspTestServer::MediaBytes() const
{
    return m_impl->m_record.MediaBytes();
}

std::string RtspTestServer::SentMedia() const
{
    return m_impl->m_record.SentMedia();
}

bool RtspTestServer::WaitForMediaBytes(std::uint64_t bytes, std::chrono::milliseconds timeout) const
{
    return m_impl->m_record.WaitForMediaBytes(bytes, timeout);
}

std::vector<unsigned short> RtspTestServer::ClientPorts() const
{
    return m_impl->m_record.ClientPorts();
}

int RtspTestServer::OpenConnections() const
{
    return m_impl->m_record.OpenConnections();
}

int RtspTestServer::MediaConnections() const
{
    return m_impl->m_record.MediaConnections();
}

void RtspTestServer::StartMedia()
{
    std::unique_lock<std::mutex> lock(m_impl->m_mu);
    // Only the weak_ptr is read under m_mu, and Play runs unlocked; nothing happens when no SETUP
    // succeeded or the stream is gone.
    std::shared_ptr<MediaStream> stream = m_impl->m_lastStream.lock();
    lock.unlock();
    if (stream)
        stream->Play();
}

void RtspTestServer::StopMedia()
{
    std::unique_lock<std::mutex> lock(m_impl->m_mu);
    std::shared_ptr<MediaStream> stream = m_impl->m_lastStream.lock();
    lock.unlock();
    if (stream)
        stream->Pause();
}

bool RtspTestServer::SendToClient(const std::string& bytes)
{
    std::unique_lock<std::mutex> lock(m_impl->m_mu);
    // false when no connection was accepted, the connection has been released, or Send fails.
    std::shared_ptr<ControlConnection> conn = m_impl->m_lastConnection.lock();
    lock.unlock();
    return conn && conn->Send(bytes);
}

void RtspTestServer::DropConnections()
{
    for (auto& conn : m_impl->TakeConnections())
        conn->Stop();
}

std::string RtspTestServer::Recording(const Config& config)
{
    std::string out;
    // A configured file takes precedence over downloadSize.
    if (!config.downloadFile.empty()) {
        ReadWholeFile(config.downloadFile, out);
        return out;
    }
    // A fixed pseudo-random sequence, so that a misplaced or repeated block shows.
    out.resize(config.downloadSize);
    std::uint32_t x = 0x2545F491u;
    for (char& c : out) {
        // Linear congruential step in 32-bit unsigned arithmetic that wraps modulo 2^32; each byte
        // is bits 16 to 23 of the new state, so a given downloadSize always yields the same bytes.
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return out;
}

std::string Config::DefaultHeader()
{
    std::string header(40, '\0');
    const char tag[] = "ZSHD";
    for (std::size_t i = 0; i < header.size(); ++i)
        header[i] = i < 4 ? tag[i] : static_cast<char>(i * 5 + 1);
    return header;
}

}  // namespace testsrv
