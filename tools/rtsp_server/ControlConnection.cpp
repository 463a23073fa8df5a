/*
 * Runs one RTSP control connection on its own thread: Run loops over ReadRequests, which feeds
 * received bytes to the RequestReader and hands each complete request to Handle. Handle lets the
 * ServerRecord choose a Reply, then stays silent, sends raw bytes, or builds an Answer through
 * Compose (SETUP and OPTIONS have their own builders) and sends it through Transmit, which can
 * delay, split, trickle or cut it short. After a 200 answer, After drives the MediaStreams that
 * SETUP made. Send on other threads shares the socket under m_sendMu, and m_stopFd wakes every
 * wait so Stop can join the thread.
 */
#include "ControlConnection.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <cerrno>
#include <poll.h>

#include "Socket.h"

namespace testsrv {

namespace {

// The first port of "client_port=a[-b]" in a Transport value.
bool ClientPort(const std::string& transport, unsigned short& port)
{
    std::size_t pos = transport.find("client_port=");
    if (pos == std::string::npos)
        return false;
    // Skips the 12 characters of "client_port=" so pos points at the first digit.
    pos += 12;
    unsigned long value = 0;
    std::size_t digits = 0;
    // At most six digits are read, so the value cannot overflow before the range check;
    // "client_port=5000-5001" stops at '-' with value 5000.
    while (pos < transport.size() && transport[pos] >= '0' && transport[pos] <= '9' && digits < 6) {
        value = value * 10 + static_cast<unsigned long>(transport[pos++] - '0');
        ++digits;
    }
    // No digits, port 0, or a value above 65535 such as 100000 is refused, which makes Setup
    // answer 461.
    if (digits == 0 || value == 0 || value > 65535)
        return false;
    port = static_cast<unsigned short>(value);
    return true;
}

// Segment ends of an answer of `len` bytes as the reply cuts it.
std::vector<std::size_t> Cuts(const Reply& reply, std::size_t len)
{
    std::vector<std::size_t> cuts;
    // Trickle sends one byte per segment: for len 4 the cuts are 1, 2, 3 and then 4.
    if (reply.trickle) {
        for (std::size_t i = 1; i < len; ++i)
            cuts.push_back(i);
    } else {
        // Split points outside (0, len) are dropped and the rest are sorted and deduplicated;
        // splitAt {5, 2, 5, 99} with len 10 gives cuts 2, 5, 10.
        for (std::size_t at : reply.splitAt)
            if (at > 0 && at < len)
                cuts.push_back(at);
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    }
    // The last cut is always len, so the whole, possibly shortened, text goes out even when there
    // are no split points.
    cuts.push_back(len);
    return cuts;
}

}  // namespace

ControlConnection::ControlConnection(int number, UniqueFd fd, const Config& config, const MediaContent& content,
                                     ServerRecord& record, StreamHook onStream)
    : m_number(number), m_config(config), m_content(content), m_record(record), m_onStream(std::move(onStream)),
      m_stopFd(MakeWakeFd()), m_fd(std::move(fd))
{
}

ControlConnection::~ControlConnection()
{
    Stop();
}

bool ControlConnection::Start()
{
    // Start fails without touching the record when the wake fd could not be made, so
    // ConnectionOpened is only counted when Run, which calls ConnectionClosed, actually starts.
    if (!m_stopFd.Valid())
        return false;
    m_record.ConnectionOpened();
    m_thread = std::thread(&ControlConnection::Run, this);
    return true;
}

void ControlConnection::Stop()
{
    // The signal releases the thread from any wait that watches m_stopFd, and join then waits for
    // Run's clean-up; a second call finds nothing joinable.
    if (m_stopFd.Valid())
        Signal(m_stopFd.Get());
    if (m_thread.joinable())
        m_thread.join();
}

void ControlConnection::Run()
{
    // ReadRequests returns false once the peer closes, a read fails, a request is malformed, a
    // reply closes the connection or Stop is signalled.
    while (ReadRequests()) {
    }
    // Streams are stopped before the socket closes, which joins each stream's thread; the record
    // learns of the close before Finished turns true.
    for (auto& stream : m_streams)
        stream->Stop();
    m_streams.clear();
    Close();
    m_record.ConnectionClosed();
    m_finished.store(true);
}

// One read and every whole request it completes; false when the connection ends.
bool ControlConnection::ReadRequests()
{
    // Waits without a timeout; a stop signal or any result other than Ready ends the connection.
    if (WaitFd(m_fd.Get(), POLLIN, m_stopFd.Get(), -1) != WaitResult::Ready)
        return false;
    char buf[4096];
    ssize_t n = ::recv(m_fd.Get(), buf, sizeof(buf), MSG_DONTWAIT);
    // MSG_DONTWAIT keeps a spurious wake-up from blocking; an interrupted or empty read just waits
    // again.
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    // Zero bytes means the peer closed its side.
    if (n <= 0)
        return false;
    m_reader.Append(buf, static_cast<std::size_t>(n));
    // One read may complete several pipelined requests, so requests are taken until the reader
    // needs more bytes.
    for (;;) {
        Request request;
        switch (m_reader.Next(request)) {
        case RequestReader::Result::NeedMore:
            return true;
        case RequestReader::Result::Malformed: {
            // The unparsed bytes are recorded, a bare 400 goes out with a default Reply, and the
            // connection closes whatever the send returns.
            m_record.AddMalformed(m_reader.Pending());
            Answer bad;
            bad.status = 400;
            Transmit(bad.Render(Reply()), Reply());
            return false;
        }
        case RequestReader::Result::Complete:
            if (!Handle(request))
                return false;
            break;
        }
    }
}

// Records and answers one request; false when the connection is to close.
bool ControlConnection::Handle(Request& request)
{
    // Stamping the connection number lets the record tell connections apart; the Reply it returns
    // scripts how this request is answered.
    request.connection = m_number;
    Reply reply = m_record.Record(request);
    // A silent reply sends nothing and keeps the connection reading.
    if (reply.silent)
        return true;
    // Raw bytes replace the answer entirely but still obey the reply's delay, splits, gaps and
    // close.
    if (reply.raw)
        return Transmit(*reply.raw, reply);
    Answer answer;
    // Only a scripted 200 builds a real answer; any other status is a bare answer with the CSeq
    // echoed.
    if (reply.status == 200) {
        answer = Compose(request);
    } else {
        answer.status = reply.status;
        if (auto cseq = request.Header("CSeq"))
            answer.Add("CSeq", *cseq);
    }
    if (!reply.reason.empty())
        answer.reason = reply.reason;
    // The prefix travels in the same text as the answer, so it is split, delayed and truncated
    // together with it.
    bool open = Transmit(reply.prefix + answer.Render(reply), reply);
    // Streams change only when the whole answer went out and was a 200; Compose can still turn a
    // scripted 200 into 461, 404, 500 or 501.
    if (open && answer.status == 200)
        After(request);
    return open;
}

Answer ControlConnection::Compose(const Request& request)
{
    const std::string& m = request.method;
    Answer answer;
    // SETUP and OPTIONS build their own headers; the other listed methods just succeed and any
    // other method gets 501.
    if (m == "SETUP")
        answer = Setup(request);
    else if (m == "OPTIONS")
        answer = Options(request);
    else if (m == "PLAY" || m == "PAUSE" || m == "TEARDOWN" || m == "ANNOUNCE" || m == "RECORD" || m == "DESCRIBE" ||
             m == "SET_PARAMETER" || m == "GET_PARAMETER")
        answer.status = 200;
    else
        answer.status = 501;
    // Prepend is used because Setup and Options have already added their headers by this point.
    if (auto cseq = request.Header("CSeq"))
        answer.Prepend("CSeq", *cseq);
    // Failures, SETUP and OPTIONS are finished here; RECORD and DESCRIBE get no Session header.
    if (answer.status != 200 || m == "SETUP" || m == "OPTIONS")
        return answer;
    if (m != "RECORD" && m != "DESCRIBE")
        AddSession(answer);
    // PLAY echoes the requested Range and Scale; SET_PARAMETER echoes the request body unless a
    // fixed paramReply is configured.
    if (m == "PLAY") {
        if (auto range = request.Header("Range"))
            answer.Add("Range", *range);
        if (auto scale = request.Header("Scale"))
            answer.Add("Scale", *scale);
    } else if (m == "SET_PARAMETER") {
        answer.Add("Content-Type", "text/parameters");
        answer.body = m_config.paramReply.empty() ? request.Body() : m_config.paramReply;
    }
    return answer;
}

void ControlConnection::AddSession(Answer& answer) const
{
    answer.Add("Session", m_config.session);
}

Answer ControlConnection::Setup(const Request& request)
{
    Answer answer;
    std::optional<std::string> transport = request.Header("Transport");
    unsigned short clientPort = 0;
    // A download needs the header "Download: 1" and a TCP transport; a missing transport, an
    // unusable client_port, or a download over UDP gets 461.
    bool download = request.Header("Download").value_or("") == "1";
    bool tcp = transport && transport->find("/TCP") != std::string::npos;
    if (!transport || !ClientPort(*transport, clientPort) || (download && !tcp)) {
        answer.status = 461;
        return answer;
    }
    // Download takes precedence over TCP, and TCP over UDP.
    auto kind = download ? MediaStream::Kind::Download : tcp ? MediaStream::Kind::Tcp : MediaStream::Kind::Udp;
    std::size_t recordingSize = 0;
    auto stream = MakeStream(request, kind, clientPort, recordingSize);
    // A null stream means the named recording could not be loaded (404); Open failing to make its
    // socket or wake fds gives 500.
    if (!stream) {
        answer.status = 404;
        return answer;
    }
    if (!stream->Open()) {
        answer.status = 500;
        return answer;
    }
    // A stream is kept only once open, so After and Run never touch an unopened one.
    m_streams.push_back(stream);
    m_record.AddClientPort(clientPort);
    if (m_onStream)
        m_onStream(stream);
    unsigned port = stream->ServerPort();
    // The server port pair is the stream's port and the next one: port 40000 appends
    // ";server_port=40000-40001" to the client's own Transport value.
    answer.Add("Session", m_config.session + ";timeout=60");
    answer.Add("Transport", *transport + ";server_port=" + std::to_string(port) + "-" + std::to_string(port + 1));
    // A download's filesize is the configured size or else header plus recording bytes, e.g. a
    // 100-byte header and a 5000-byte recording give 5100; other streams report only a configured
    // size and timestamp.
    if (download && m_config.downloadFileSize)
        answer.Add("filesize", std::to_string(m_config.fileSize.value_or(
                                   static_cast<std::uint32_t>(m_config.header.size() + recordingSize))));
    if (!download && m_config.fileSize)
        answer.Add("filesize", std::to_string(*m_config.fileSize));
    if (!download && m_config.timestamp)
        answer.Add("timestamp", std::to_string(*m_config.timestamp));
    // Every successful SETUP carries the configured header as its body.
    answer.body = m_config.header;
    return answer;
}

std::shared_ptr<MediaStream> ControlConnection::MakeStream(const Request& request, MediaStream::Kind kind,
                                                          unsigned short clientPort, std::size_t& recordingSize)
{
    // The name is the last URI segment; with no '/', rfind gives npos and npos + 1 wraps to 0, so
    // the whole URI is the name.
    std::string name = request.uri.substr(request.uri.rfind('/') + 1);
    // Without a recordings folder, or for a name beginning "av_stream", the stream shares the
    // server's content; otherwise it owns a freshly loaded recording.
    if (m_config.recordingsDir.empty() || name.compare(0, 9, "av_stream") == 0) {
        recordingSize = m_content.recording.size();
        return std::make_shared<MediaStream>(m_config, m_content, m_record, kind, clientPort);
    }
    auto content = std::make_shared<MediaContent>();
    // A missing file or a name that is not plain fails the load, and SETUP answers 404.
    if (!content->LoadRecording(m_config, name))
        return nullptr;
    recordingSize = content->recording.size();
    return std::make_shared<MediaStream>(m_config, std::move(content), m_record, kind, clientPort);
}

// PTZ ("command"), set video parameters ("bri"), the method list ("*") or,
// with none of these, get video parameters.
Answer ControlConnection::Options(const Request& request)
{
    Answer answer;
    // A PTZ request gets an empty 200; Compose still adds the CSeq.
    if (request.Header("command"))
        return answer;
    if (request.Header("bri")) {
        // A missing field reads as "0", and atoi turns a non-number into 0 as well.
        auto num = [&](const char* name) { return std::atoi(request.Header(name).value_or("0").c_str()); };
        m_record.SetVideo({num("bri"), num("con"), num("sat"), num("hue")});
        return answer;
    }
    if (request.uri == "*") {
        answer.Add("Public", "SETUP, PLAY, PAUSE, TEARDOWN, ANNOUNCE, OPTIONS, SET_PARAMETER");
        return answer;
    }
    VideoParams v = m_record.Video();
    answer.Add("bri", std::to_string(v.bri));
    answer.Add("con", std::to_string(v.con));
    answer.Add("sat", std::to_string(v.sat));
    answer.Add("hue", std::to_string(v.hue));
    return answer;
}

// State changes that follow a 200 answer.
void ControlConnection::After(const Request& request)
{
    // TEARDOWN stops and drops every stream, joining their threads; PLAY and PAUSE act only on the
    // stream of the latest SETUP, and PLAY only when mediaOnPlay is set.
    if (request.method == "TEARDOWN") {
        for (auto& stream : m_streams)
            stream->Stop();
        m_streams.clear();
    } else if (!m_streams.empty() && request.method == "PLAY" && m_config.mediaOnPlay) {
        m_streams.back()->Play();
    } else if (!m_streams.empty() && request.method == "PAUSE") {
        m_streams.back()->Pause();
    }
}

// Sends an answer as the reply scripts it; false when the connection is to close.
bool ControlConnection::Transmit(const std::string& text, const Reply& reply)
{
    // The delay sleeps on m_stopFd so Stop cuts it short; an interrupted sleep ends the
    // connection.
    if (reply.delayMs > 0 && !SleepUnlessWoken(m_stopFd.Get(), reply.delayMs))
        return false;
    // A closeAfter of 0 or more truncates the text and then asks the caller to close; closeAfter
    // 10 on a 50-byte answer sends 10 bytes and returns false.
    bool close = reply.closeAfter >= 0;
    std::size_t len = close ? std::min(text.size(), static_cast<std::size_t>(reply.closeAfter)) : text.size();
    std::size_t from = 0;
    for (std::size_t to : Cuts(reply, len)) {
        // The gap falls between segments only, never before the first.
        if (from > 0 && reply.gapMs > 0 && !SleepUnlessWoken(m_stopFd.Get(), reply.gapMs))
            return false;
        // The lock is held per segment, so Send from another thread can slip in between segments
        // but never inside one.
        std::lock_guard<std::mutex> lock(m_sendMu);
        if (!SendLocked(text.data() + from, to - from))
            return false;
        from = to;
    }
    // m_reset makes Close abort the connection instead of shutting it down in order.
    if (close && reply.reset) {
        std::lock_guard<std::mutex> lock(m_sendMu);
        m_reset = true;
    }
    return !close;
}

bool ControlConnection::SendLocked(const char* data, std::size_t len)
{
    // Once Close has reset m_fd, sends fail instead of writing to a released descriptor.
    return m_fd.Valid() && SendAll(m_fd.Get(), data, len, m_stopFd.Get());
}

bool ControlConnection::Send(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_sendMu);
    return SendLocked(bytes.data(), bytes.size());
}

void ControlConnection::Close()
{
    std::lock_guard<std::mutex> lock(m_sendMu);
    // A scripted reset sets a zero linger; otherwise SHUT_WR ends the write side first so the peer
    // sees an orderly end of stream.
    if (m_fd.Valid() && m_reset) {
        linger abort{1, 0};  // closing now sends a reset
        ::setsockopt(m_fd.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    } else if (m_fd.Valid()) {
        ::shutdown(m_fd.Get(), SHUT_WR);
    }
    // Releasing the descriptor under the lock means a concurrent Send finds m_fd invalid and
    // fails.
    m_fd.Reset();
}

}  // namespace testsrv
