/*
 * Starts a stream from an RTSP server on 127.0.0.1. PlayUdp and PlayInterleaved run Connect, then
 * Setup (DESCRIBE, then SETUP of the first media), then PLAY, and every request goes through
 * Exchange and ReadAnswer. The session id from the SETUP answer is added to every later request.
 * Bytes read past an answer wait in m_leftover, with any interleaved frames that arrived before
 * that answer placed first.
 */
#include "RtspPull.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int kAnswerWaitMs = 10000;

// The value of header `name` in an answer's header block; empty when absent.
std::string Header(const std::string& answer, const std::string& name)
{
    std::string::size_type at = 0;
    // Searching from each CRLF skips the status line. The ':' test keeps a longer name that merely
    // starts with `name` from matching. Example: "Session: 123;timeout=60" gives "123;timeout=60".
    while ((at = answer.find("\r\n", at)) != std::string::npos) {
        at += 2;
        if (strncasecmp(answer.c_str() + at, name.c_str(), name.size()) == 0 && answer[at + name.size()] == ':') {
            std::string::size_type begin = answer.find_first_not_of(' ', at + name.size() + 1);
            return answer.substr(begin, answer.find("\r\n", begin) - begin);
        }
    }
    return std::string();
}

// The control URL of the first media of an SDP, made absolute.
std::string FirstControl(const std::string& sdp, const std::string& base)
{
    std::string::size_type media = sdp.find("m=");
    std::string::size_type at = sdp.find("a=control:", media == std::string::npos ? 0 : media);
    if (at == std::string::npos)
        return base;
    at += 10;
    std::string control = sdp.substr(at, sdp.find_first_of("\r\n", at) - at);
    if (control.compare(0, 7, "rtsp://") == 0)
        return control;
    return base + (base.empty() || base.back() == '/' ? "" : "/") + control;
}

}  // namespace

RtspPull::~RtspPull()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool RtspPull::PlayUdp(const std::string& url, unsigned short clientPort)
{
    // RTP goes to clientPort and RTCP to the next port, so 40000 gives "40000-40001". PLAY targets
    // the URL given, not the track's control URL.
    std::string ports = std::to_string(clientPort) + "-" + std::to_string(clientPort + 1);
    std::string answer;
    return Connect(url) && Setup("RTP/AVP;unicast;client_port=" + ports) &&
           Exchange("PLAY", m_url, "Range: npt=0.000-\r\n", &answer);
}

bool RtspPull::PlayInterleaved(const std::string& url)
{
    std::string answer;
    return Connect(url) && Setup("RTP/AVP/TCP;unicast;interleaved=0-1") &&
           Exchange("PLAY", m_url, "Range: npt=0.000-\r\n", &answer);
}

bool RtspPull::Connect(const std::string& url)
{
    m_url = url;
    unsigned int port = 554;
    std::string::size_type colon = url.find(':', 7);
    if (colon != std::string::npos)
        port = static_cast<unsigned int>(strtoul(url.c_str() + colon + 1, nullptr, 10));
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<unsigned short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_fd < 0 || connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
        return Fail("cannot connect to " + url);
    return true;
}

bool RtspPull::Setup(const std::string& transport)
{
    std::string answer;
    if (!Exchange("DESCRIBE", m_url, "Accept: application/sdp\r\n", &answer))
        return false;
    std::string base = Header(answer, "Content-Base");
    std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
    std::string control = FirstControl(body, base.empty() ? m_url : base);
    if (!Exchange("SETUP", control, "Transport: " + transport + "\r\n", &answer))
        return false;
    m_session = Header(answer, "Session");
    // The id is cut before any ";timeout=" part, and from here on Exchange sends it with every
    // request, the PLAY included.
    m_session = m_session.substr(0, m_session.find(';'));
    return !m_session.empty() || Fail("no session in the SETUP answer");
}

bool RtspPull::Exchange(const std::string& method, const std::string& uri, const std::string& headers,
                        std::string* answer)
{
    std::string request = method + " " + uri + " RTSP/1.0\r\nCSeq: " + std::to_string(++m_cseq) + "\r\n" +
                          (m_session.empty() ? "" : "Session: " + m_session + "\r\n") + headers + "\r\n";
    if (send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return Fail(method + ": send failed");
    if (!ReadAnswer(answer))
        return false;
    return answer->compare(0, 12, "RTSP/1.0 200") == 0 || Fail(method + ": " + answer->substr(0, answer->find('\r')));
}

bool RtspPull::ReadAnswer(std::string* answer)
{
    std::string text;
    text.swap(m_leftover);
    for (;;) {
        // Interleaved frames may come before the PLAY answer: they are media.
        while (text.size() >= 4 && text[0] == '$') {
            // A frame is '$', a channel byte and a big-endian 16-bit length, so 16 payload bytes
            // make a 20-byte frame. A frame that is not yet whole stops the loop until more bytes
            // are read.
            size_t frame = 4 + (static_cast<unsigned char>(text[2]) << 8 | static_cast<unsigned char>(text[3]));
            if (text.size() < frame)
                break;
            m_early.append(text, 0, frame);
            text.erase(0, frame);
        }
        // A '$' still at the front is a partial frame, so no answer can start here yet.
        std::string::size_type end = text.empty() || text[0] == '$' ? std::string::npos : text.find("\r\n\r\n");
        if (end != std::string::npos) {
            size_t length = strtoul(Header(text.substr(0, end + 2), "Content-Length").c_str(), nullptr, 10);
            size_t whole = end + 4 + length;
            if (text.size() >= whole) {
                *answer = text.substr(0, whole);
                // Frames that came before the answer go ahead of the bytes after it, which keeps
                // the stream's order for the next read or for Leftover().
                m_leftover = m_early + text.substr(whole);
                m_early.clear();
                return true;
            }
        }
        pollfd p{m_fd, POLLIN, 0};
        char buf[4096];
        ssize_t n = poll(&p, 1, kAnswerWaitMs) == 1 ? recv(m_fd, buf, sizeof(buf), 0) : -1;
        if (n <= 0)
            return Fail("no answer");
        text.append(buf, static_cast<size_t>(n));
    }
}

// Always returns false, so callers can write `return Fail(...)` or `ok || Fail(...)`.
bool RtspPull::Fail(const std::string& why)
{
    m_error = why;
    return false;
}
