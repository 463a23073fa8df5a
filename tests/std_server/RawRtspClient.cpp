/*
 * Runs an RTSP conversation over one loopback TCP socket. Request writes the request text, sends
 * it whole, then takes units from the interleaved reader until an answer echoing its CSeq arrives.
 * Frames met along the way are stored by channel, and ReadFrames uses the same unit loop. Receive
 * waits up to `wait` and feeds bytes into the reader through Space and Commit. Connect must
 * succeed before any request.
 */
#include "RawRtspClient.h"
#include "rtspmsg/RtspResponse.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

RawRtspClient::~RawRtspClient()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool RawRtspClient::Connect(int port)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // A failed socket() short-circuits connect; m_fd then stays negative, which the destructor
    // checks.
    return m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
}

bool RawRtspClient::Send(const std::string& text)
{
    size_t at = 0;
    while (at < text.size()) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
        // test process; the loop covers partial sends.
        const ssize_t n = send(m_fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

std::unique_ptr<CRtspMsg> RawRtspClient::Request(const std::string& method, const std::string& url,
                                                 const std::string& headers)
{
    // CSeq is incremented first, so the first request carries 1 and m_cseq holds the number the
    // answer must echo.
    std::string text = method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(++m_cseq) + "\r\n";
    if (!session.empty())
        text += "Session: " + session + "\r\n";
    if (auth != nullptr && auth->Active())
        text += "Authorization: " + auth->Authorization(method.c_str(), url) + "\r\n";
    // The extra CRLF ends the header block; with empty `headers` only that blank line is added.
    text += headers + "\r\n";
    if (!Send(text))
        return nullptr;
    std::unique_ptr<CRtspMsg> msg;
    // Frames and answers with another CSeq are passed over until the echo matches; frames still
    // land in `frames`.
    while (!msg || msg->m_cseq != m_cseq) {
        if (!ReadUnit(msg))
            return nullptr;
    }
    return msg;
}

bool RawRtspClient::ReadFrames(uint8_t channel, size_t count)
{
    std::unique_ptr<CRtspMsg> msg;
    // Messages read while waiting here are discarded.
    while (frames[channel].size() < count) {
        if (!ReadUnit(msg))
            return false;
    }
    return true;
}

bool RawRtspClient::ReadUnit(std::unique_ptr<CRtspMsg>& msg)
{
    for (;;) {
        switch (m_reader.Next()) {
        case CInterleavedReader::Step::kMessage:
            msg = m_reader.TakeMessage();
            return true;
        case CInterleavedReader::Step::kFrame:
            frames[m_reader.Channel()].emplace_back(reinterpret_cast<const char*>(m_reader.Payload()),
                                                    m_reader.PayloadSize());
            return true;
        case CInterleavedReader::Step::kMalformed:
            return false;
        case CInterleavedReader::Step::kNeedMore:
            if (!Receive())
                return false;
        }
    }
}

bool RawRtspClient::Receive()
{
    pollfd p{m_fd, POLLIN, 0};
    // A time-out or poll error ends the read, so Request returns null and ReadFrames false.
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0)
        return false;
    size_t room = 0;
    char* space = m_reader.Space(room);
    const ssize_t n = recv(m_fd, space, room, 0);
    if (n <= 0)
        return false;
    m_reader.Commit(static_cast<size_t>(n));
    return true;
}

int RawRtspClient::Status(const CRtspMsg* msg)
{
    const CRtspResponse* r = dynamic_cast<const CRtspResponse*>(msg);
    // -1 for null, for a message that is not a response, or for a missing code; otherwise atoi
    // turns "404" into 404.
    return r != nullptr && r->Code() != nullptr ? atoi(r->Code()) : -1;
}
