/*
 * Runs one background thread that accepts one loopback TCP connection at a time. It splits the
 * incoming bytes into frames of a four-byte header and an XML payload, records each payload, and
 * answers it with a queued scripted reply, an endless log stream or default frames built from the
 * current Behaviour. The caller's thread and the server thread share m_stop, m_behaviour,
 * m_scripts and m_requests under m_lock, and m_changed lets WaitRequests sleep until a request
 * lands or Stop runs. Stop breaks any blocking poll through the wake pipe, then joins the thread
 * before closing descriptors.
 */
#include "MgmtTestServer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// Frame header size: magic byte, type byte and a big-endian 16-bit payload length.
const size_t kHead = 4;

std::string Num(int v)
{
    return std::to_string(v);
}

// Waits for `fd` (and the wake pipe): 1 fd ready, 0 timeout, -1 woken/failed.
int WaitFd(int fd, int wake, short events, int timeoutMs)
{
    // The wake pipe is always slot 0; with a negative fd only the pipe is polled, which makes the
    // call a cancellable sleep for Pause.
    struct pollfd p[2] = {{wake, POLLIN, 0}, {fd, events, 0}};
    int n = fd >= 0 ? 2 : 1;
    int rc;
    do {
        rc = poll(p, static_cast<nfds_t>(n), timeoutMs);
    } while (rc < 0 && errno == EINTR);
    // The pipe is never drained, so after Stop writes its byte every later wait returns -1 at
    // once; an error or hang-up on the pipe also counts as woken.
    if (rc < 0 || (p[0].revents != 0))
        return -1;
    return rc == 0 ? 0 : 1;
}

bool SendAll(int fd, const std::string& bytes)
{
    size_t off = 0;
    while (off < bytes.size()) {
        // MSG_NOSIGNAL makes a send to a peer that has hung up fail with an error instead of
        // raising SIGPIPE.
        ssize_t n = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte send counts as failure, so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

CMgmtTestServer::CMgmtTestServer() = default;

CMgmtTestServer::~CMgmtTestServer()
{
    Stop();
}

bool CMgmtTestServer::Start(unsigned short port)
{
    // Descriptors opened before a failing step stay open until Stop, which the destructor also
    // calls, closes them.
    if (pipe2(m_wake, O_CLOEXEC) != 0)
        return false;
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return false;
    int on = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t len = sizeof a;
    // With port 0 the kernel picks a free port, and getsockname reads back the one actually bound
    // so Port() can report it.
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_listen, 8) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return false;
    m_port = ntohs(a.sin_port);
    // The thread starts last, after m_port is set, so Port() is valid once Start returns true.
    m_thread = std::thread(&CMgmtTestServer::Run, this);
    return true;
}

void CMgmtTestServer::Stop()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        // m_stop is set under the lock before notifying, so a WaitRequests predicate checked at
        // the same moment cannot miss it.
        m_stop = true;
    }
    m_changed.notify_all();
    // One byte in the pipe wakes whichever poll the server thread is blocked in, including a
    // Pause.
    if (m_wake[1] >= 0) {
        char c = 1;
        (void)!write(m_wake[1], &c, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    // Closing only after the join keeps the thread from polling a closed or reused descriptor;
    // resetting to -1 makes a second Stop, as from the destructor after an explicit one, do
    // nothing.
    for (int* fd : {&m_listen, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

bool CMgmtTestServer::Stopping() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_stop;
}

void CMgmtTestServer::SetBehaviour(const Behaviour& b)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_behaviour = b;
}

void CMgmtTestServer::Script(const std::string& method, const Reply& reply)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_scripts[method].push_back(reply);
}

std::vector<std::string> CMgmtTestServer::Requests() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests;
}

bool CMgmtTestServer::WaitRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> g(m_lock);
    // The wait also ends on Stop, so the size is checked again: true only when at least count
    // requests have arrived, false on timeout or stop.
    return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= count || m_stop; }) &&
           m_requests.size() >= count;
}

void CMgmtTestServer::Run()
{
    while (!Stopping()) {
        // Connections are served one after another on this thread; a second client waits in the
        // listen backlog until the first hangs up.
        if (WaitFd(m_listen, m_wake[0], POLLIN, -1) != 1)
            return;
        int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is skipped and the loop polls again.
        if (fd < 0)
            continue;
        Serve(fd);
        close(fd);
    }
}

// Reads request frames and answers each whole one.
void CMgmtTestServer::Serve(int fd)
{
    std::string pending;
    char buf[4096];
    for (;;) {
        if (WaitFd(fd, m_wake[0], POLLIN, -1) != 1)
            return;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        pending.append(buf, static_cast<size_t>(n));
        while (pending.size() >= kHead) {
            // Bytes 2 and 3 form a big-endian count, e.g. 0x01 0x2C gives 300 payload bytes.
            size_t len = (static_cast<unsigned char>(pending[2]) << 8) | static_cast<unsigned char>(pending[3]);
            if (pending[0] != '$')
                return;
            // An incomplete frame stays in pending until later reads supply the rest; one read may
            // also hold several whole frames, each answered in turn.
            if (pending.size() < kHead + len)
                break;
            std::string xml = pending.substr(kHead, len);
            pending.erase(0, kHead + len);
            if (!Answer(fd, xml))
                return;
        }
    }
}

bool CMgmtTestServer::Answer(int fd, const std::string& xml)
{
    std::string method = MethodOf(xml);
    Reply reply;
    Behaviour endless;
    endless.endlessLog = false;
    {
        // Recording the request, choosing the reply and copying the behaviour happen under one
        // lock; sending happens after the lock is released, so slow sends never block the other
        // thread.
        std::lock_guard<std::mutex> g(m_lock);
        m_requests.push_back(xml);
        auto it = m_scripts.find(method);
        // A queued script wins over every Behaviour setting and is used once, in the order Script
        // queued it for that method.
        if (it != m_scripts.end() && !it->second.empty()) {
            reply = it->second.front();
            it->second.pop_front();
        } else if (m_behaviour.endlessLog && method == "log_request") {
            endless = m_behaviour;
            reply.chunks.push_back(LogResponse(200, endless.logRecords));
        } else if (!m_behaviour.silent) {
            reply = Shape(DefaultFrames(method, m_behaviour), m_behaviour);
        }
    }
    m_changed.notify_all();
    if (!SendReply(fd, reply))
        return false;
    // endless.endlessLog is true only when the endless branch copied the behaviour; the stream
    // follows the log response, and since SendEndlessly only returns false the connection then
    // closes.
    if (endless.endlessLog) {
        std::vector<std::string> records(static_cast<size_t>(endless.logRecords),
                                         LogRecord(1, "20261012", "080910", "endless"));
        return SendEndlessly(fd, LogFrame(records), endless.gapMs);
    }
    return !reply.close;
}

bool CMgmtTestServer::SendReply(int fd, const Reply& reply)
{
    for (size_t i = 0; i < reply.chunks.size(); ++i) {
        // The gap applies only between chunks, never before the first; a Stop during it abandons
        // the remaining chunks.
        if (i > 0 && reply.gapMs > 0 && !Pause(reply.gapMs))
            return false;
        if (!SendAll(fd, reply.chunks[i]))
            return false;
    }
    return true;
}

bool CMgmtTestServer::SendEndlessly(int fd, const std::string& frame, int gapMs)
{
    // With gapMs of zero or less frames go back to back; the loop ends on stop, a wake or a failed
    // send.
    while ((gapMs <= 0 || Pause(gapMs)) && !Stopping() && SendAll(fd, frame)) {
    }
    return false;
}

bool CMgmtTestServer::Pause(int ms)
{
    // A timeout (0) means the full pause elapsed; a wake byte gives -1 and thus false.
    return WaitFd(-1, m_wake[0], 0, ms) == 0;
}

// A 300-byte payload with the defaults gets the header '$', 0x01, 0x01, 0x2C before it.
std::string CMgmtTestServer::Frame(const std::string& payload, int type, char magic)
{
    std::string f;
    f += magic;
    f += static_cast<char>(type);
    f += static_cast<char>((payload.size() >> 8) & 0xff);
    f += static_cast<char>(payload.size() & 0xff);
    return f + payload;
}

std::string CMgmtTestServer::Xml(const std::string& event, const std::string& method, const Fields& fields)
{
    // Names and values go in verbatim with CRLF line ends, e.g. field result=200 adds the line
    // <result>200</result>.
    std::string x = "<MFS event=\"" + event + "\">\r\n<method xmlns=\"" + method + "\">\r\n";
    for (const auto& f : fields)
        x += "<" + f.first + ">" + f.second + "</" + f.first + ">\r\n";
    return x + "</method>\r\n</MFS>\r\n";
}

std::string CMgmtTestServer::StateResponse(int result, int client, int channel, int low, int high, int listen)
{
    return Frame(Xml("status query", "state_response",
                     {{"result", Num(result)}, {"client", Num(client)}, {"channel", Num(channel)},
                      {"portPoolLow", Num(low)}, {"portPoolHigh", Num(high)}, {"listenport", Num(listen)}}));
}

std::string CMgmtTestServer::ConfResponse(int result, int listenPort, int eventPort, int high, int low)
{
    return Frame(Xml("configure", "conf_response",
                     {{"result", Num(result)}, {"listenPort", Num(listenPort)}, {"eventPort", Num(eventPort)},
                      {"portPoolHigh", Num(high)}, {"portPoolLow", Num(low)}}));
}

std::string CMgmtTestServer::LogResponse(int result, int number)
{
    return Frame(Xml("query log", "log_response", {{"result", Num(result)}, {"number", Num(number)}}));
}

std::string CMgmtTestServer::SessionEnd(int result)
{
    return Frame(Xml("session control", "session_end", {{"result", Num(result)}}));
}

std::string CMgmtTestServer::LogRecord(unsigned short type, const std::string& date, const std::string& time, const std::string& text)
{
    // The 26-byte header holds the type (bytes 0-1, big-endian), the record length including the
    // header (2-3), the date (4-15) and the time (16-25), each zero-padded and cut to its width;
    // text "endless" gives length 33.
    size_t len = 26 + text.size();
    std::string r(26, '\0');
    r[0] = static_cast<char>(type >> 8);
    r[1] = static_cast<char>(type & 0xff);
    r[2] = static_cast<char>((len >> 8) & 0xff);
    r[3] = static_cast<char>(len & 0xff);
    r.replace(4, date.size() < 12 ? date.size() : 12, date.substr(0, 12));
    r.replace(16, time.size() < 10 ? time.size() : 10, time.substr(0, 10));
    return r + text;
}

std::string CMgmtTestServer::LogFrame(const std::vector<std::string>& records)
{
    std::string all;
    // Records are joined with no separator, each carrying its own length field, and sent as one
    // type-2 frame.
    for (const auto& r : records)
        all += r;
    return Frame(all, 2);
}

std::string CMgmtTestServer::FieldOf(const std::string& xml, const std::string& name)
{
    // Only the first occurrence counts, and the value ends at the next '<';
    // FieldOf("<result>200</result>", "result") skips 8 characters and returns "200".
    size_t at = xml.find("<" + name + ">");
    if (at == std::string::npos)
        return std::string();
    at += name.size() + 2;
    size_t end = xml.find('<', at);
    return xml.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string CMgmtTestServer::MethodOf(const std::string& xml)
{
    // The first xmlns attribute is taken, which in Xml output is the method element's; 7 skips the
    // attribute name, equals sign and quote.
    size_t at = xml.find("xmlns=\"");
    if (at == std::string::npos)
        return std::string();
    at += 7;
    size_t end = xml.find('"', at);
    return xml.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::vector<std::string> CMgmtTestServer::DefaultFrames(const std::string& method, const Behaviour& b)
{
    if (method == "state_request")
        return {StateResponse(b.result, b.client, b.channel, b.portPoolLow, b.portPoolHigh, b.listenport)};
    // The conf response reports listenport as its listen port and 0 as its event port.
    if (method == "conf_request")
        return {ConfResponse(b.result, b.listenport, 0, b.portPoolHigh, b.portPoolLow)};
    // Any other method, including an empty one, gets session_end 400.
    if (method != "log_request")
        return {SessionEnd(400)};
    std::vector<std::string> frames{LogResponse(b.result, b.logRecords)};
    // A failed log query ends after the log response, with no records and no session end; with
    // result 200 and three records the answer is five frames.
    if (b.result != 200)
        return frames;
    for (int i = 0; i < b.logRecords; ++i)
        frames.push_back(LogFrame({LogRecord(static_cast<unsigned short>(i + 1), "20261012", "080910", "record " + Num(i + 1))}));
    frames.push_back(SessionEnd(200));
    return frames;
}

CMgmtTestServer::Reply CMgmtTestServer::Shape(const std::vector<std::string>& frames, const Behaviour& b)
{
    Reply r;
    r.gapMs = b.gapMs;
    // joined takes precedence over splitAt and puts all frames into one send, so no gap applies.
    if (b.joined) {
        std::string all;
        for (const auto& f : frames)
            all += f;
        r.chunks.push_back(all);
        return r;
    }
    for (const auto& f : frames) {
        // Only a cut strictly inside the frame splits it, so splitAt 0 or at least the frame size
        // leaves it whole; splitAt 2 on a 40-byte frame gives sends of 2 and 38 bytes, with gapMs
        // between them as well.
        if (b.splitAt > 0 && static_cast<size_t>(b.splitAt) < f.size()) {
            r.chunks.push_back(f.substr(0, static_cast<size_t>(b.splitAt)));
            r.chunks.push_back(f.substr(static_cast<size_t>(b.splitAt)));
        } else {
            r.chunks.push_back(f);
        }
    }
    return r;
}
