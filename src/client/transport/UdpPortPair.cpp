/*
 * Binds two UDP sockets on neighbouring ports, the even one for RTP and the next odd one for RTCP.
 * Open lets the system pick a port and binds a second socket beside it, retrying up to 32 times.
 * Close releases both sockets and clears the port.
 */
#include "transport/UdpPortPair.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <utility>

#include "net/SocketUtil.h"

namespace {
const int kAttempts = 32;
}  // namespace

CUdpPortPair::~CUdpPortPair()
{
    Close();
}

void CUdpPortPair::Close()
{
    m_rtp.Reset();
    m_rtcp.Reset();
    m_port = 0;
}

unsigned short CUdpPortPair::Bind(int fd, unsigned short port)
{
    if (fd < 0 || sockutil::BindAny(fd, port) != 0)
        return 0;
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    // Reads back the port the system chose when 0 was asked for.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// The system picks a port for one socket; the pair is completed on the
// neighbouring port that makes it even/odd, or tried again.
bool CUdpPortPair::Open()
{
    // Drops any earlier pair, so a failed Open leaves nothing bound.
    Close();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        CSocketFd first = sockutil::Open(SOCK_DGRAM);
        unsigned short port = Bind(first.Get(), 0);
        CSocketFd second = port != 0 ? sockutil::Open(SOCK_DGRAM) : CSocketFd();
        bool even = (port & 1u) == 0;
        // For example, a picked 50001 is odd, so the second socket binds 50000 and becomes RTP,
        // and m_port is 50000. Port 1 is refused because its neighbour 0 would mean any port.
        if (port > 1 && port < 65535 && Bind(second.Get(), even ? port + 1 : port - 1) != 0) {
            m_rtp = even ? std::move(first) : std::move(second);
            m_rtcp = even ? std::move(second) : std::move(first);
            m_port = even ? port : static_cast<unsigned short>(port - 1);
            return true;
        }
    }
    return false;
}
