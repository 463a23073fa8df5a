/*
 * Relays one source socket to one accepted peer from a thread: the constructor opens a loopback
 * listener on a kernel-chosen port and a wake pipe, Start launches Run, and the destructor closes
 * the pipe's write end so Run's polls wake, then joins.
 */
#include "Relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

const int kChunk = 64 * 1024;
const int kAcceptWaitMs = 30000;

bool SendAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

Relay::Relay()
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && listen(m_listener, 1) == 0 &&
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        m_port = ntohs(a.sin_port);
    if (pipe2(m_wake, O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
}

Relay::~Relay()
{
    if (m_wake[1] >= 0)
        close(m_wake[1]);  // wakes the thread
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : {m_listener, m_wake[0]}) {
        if (fd >= 0)
            close(fd);
    }
}

bool Relay::Start(int source, const std::string& first)
{
    // Refuses when bind, listen or the pipe failed in the constructor; the port then stays 0.
    if (m_port == 0 || m_wake[0] < 0)
        return false;
    m_thread = std::thread(&Relay::Run, this, source, first);
    return true;
}

void Relay::Run(int source, std::string first)
{
    pollfd a[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (poll(a, 2, kAcceptWaitMs) <= 0 || a[1].revents != 0)
        return;
    int peer = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
        return;
    std::unique_ptr<char[]> buf(new char[kChunk]);
    // The bytes already read from the source go first, so the peer misses none of the stream.
    bool ok = SendAll(peer, first.data(), first.size());
    // Ends on the wake pipe, end or error on the source, or a failed send; the source itself stays
    // open.
    while (ok) {
        pollfd p[2] = {{source, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(p, 2, -1) <= 0 || p[1].revents != 0)
            break;
        ssize_t n = recv(source, buf.get(), kChunk, 0);
        ok = n > 0 && SendAll(peer, buf.get(), static_cast<size_t>(n));
    }
    close(peer);
}
