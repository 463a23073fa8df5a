// Loopback helpers for the transport tests: UDP senders bound to a chosen
// local address, a TCP listener, and a stdout capture.
#ifndef SC_TRANSPORT_TEST_UTIL_H
#define SC_TRANSPORT_TEST_UTIL_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace transtest {

inline sockaddr_in Loopback(const char* ip, unsigned short port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr(ip);
    return a;
}

// A UDP socket bound to `ip` (any port) that sends to 127.0.0.1:`port`.
class UdpSender {
public:
    UdpSender(unsigned short port, const char* ip = "127.0.0.1") : m_to(Loopback("127.0.0.1", port))
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in from = Loopback(ip, 0);
        bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof(from));
    }
    ~UdpSender() { close(m_fd); }
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    bool Send(const std::vector<char>& bytes)
    {
        ssize_t n = sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&m_to), sizeof(m_to));
        return n == static_cast<ssize_t>(bytes.size());
    }

private:
    int m_fd;
    sockaddr_in m_to;
};

// A listening TCP socket on 127.0.0.1 with a free port.
class TcpListener {
public:
    TcpListener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback("127.0.0.1", 0);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(m_fd, 4);
        socklen_t len = sizeof(a);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~TcpListener() { close(m_fd); }
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    unsigned short Port() const { return m_port; }
    int Accept() { return accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC); }

private:
    int m_fd;
    unsigned short m_port;
};

// `n` bytes whose values follow from `seed`, so reordering or cutting shows.
inline std::vector<char> Pattern(size_t n, int seed)
{
    std::vector<char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed) * 31) & 0xFF);
    return v;
}

// Counts the lines of `text` that contain `needle`.
inline int CountLines(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// Makes descriptor 0 free for the next socket, and gives it back to
// /dev/null afterwards.
class FreeStdin {
public:
    FreeStdin() { close(0); }
    ~FreeStdin()
    {
        if (fcntl(0, F_GETFD) < 0)
            open("/dev/null", O_RDONLY);
    }
};

}  // namespace transtest

#endif
