#include "transport/UdpPortPair.h"

#include <netinet/in.h>
#include <sys/socket.h>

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
    sockutil::CloseFd(&m_rtp);
    sockutil::CloseFd(&m_rtcp);
    m_port = 0;
}

int CUdpPortPair::NewSocket()
{
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
}

unsigned short CUdpPortPair::Bind(int fd, unsigned short port)
{
    if (fd < 0 || sockutil::BindAny(fd, port) != 0)
        return 0;
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// The system picks a port for one socket; the pair is completed on the
// neighbouring port that makes it even/odd, or tried again.
bool CUdpPortPair::Open()
{
    Close();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int first = NewSocket();
        unsigned short port = Bind(first, 0);
        int second = port != 0 ? NewSocket() : -1;
        bool even = (port & 1u) == 0;
        if (port > 1 && port < 65535 && Bind(second, even ? port + 1 : port - 1) != 0) {
            m_rtp = even ? first : second;
            m_rtcp = even ? second : first;
            m_port = even ? port : static_cast<unsigned short>(port - 1);
            return true;
        }
        sockutil::CloseFd(&first);
        sockutil::CloseFd(&second);
    }
    return false;
}
