/*
 * Creates the session's one transmitter according to its mode and owns it until release. It also
 * decides the receive buffer size each UDP or TCP socket asks for. That size comes from a
 * process-wide atomic set by SetRecvBufferSize, else from the STREAMCLIENT_RCVBUF text, else 4
 * MiB, clamped to 4 KiB..64 MiB. InitTransmitter releases any previous transmitter first, so at
 * most one is held per session.
 */
#include "transport/Session.h"

#include <stdlib.h>

#include <atomic>
#include <new>

#include "transport/McastTransmitter.h"
#include "transport/TcpTransmitter.h"
#include "transport/UdpTransmitter.h"

namespace {

const int kSendBufferSize = 32768;
const int kDefaultRecvBufferSize = 4 << 20;
const long kMinRecvBufferSize = 4 << 10;
const long kMaxRecvBufferSize = 64 << 20;
const char kRecvBufferVariable[] = "STREAMCLIENT_RCVBUF";

// Atomic because the host may set it while sessions on other threads open sockets.
std::atomic<int> g_recvBufferSize{0};  // 0: not set by the host

long Bounded(long bytes)
{
    // Example: 100 becomes 4096, and 100 MiB becomes 64 MiB.
    return bytes < kMinRecvBufferSize ? kMinRecvBufferSize : bytes > kMaxRecvBufferSize ? kMaxRecvBufferSize : bytes;
}

// "4194304", "512K", "4M" (K and M in 1024s); 0 for anything else.
int ParseSize(const char* text)
{
    if (text == nullptr)
        return 0;
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    // The number must be positive and at most 64 MiB before any suffix. "0" or "-5" give 0, which
    // falls back to the default.
    if (end == text || value <= 0 || value > kMaxRecvBufferSize)
        return 0;
    int shift = 0;
    if (*end == 'K' || *end == 'k')
        shift = 10;
    else if (*end == 'M' || *end == 'm')
        shift = 20;
    if (shift != 0)
        ++end;
    // Any text after the optional suffix rejects the whole value. "512K" gives 524288, "512KB"
    // gives 0, and "100" is raised to 4096.
    return *end == '\0' ? static_cast<int>(Bounded(value << shift)) : 0;
}

// Opens a UDP or TCP transmitter and sizes its buffers; null on failure.
// Smaller buffers than asked for are said in the socket unit's lines; the
// stream still plays.
template <class T>
CTransmitter* OpenSocketTransmitter(int localPort, char const* addr, int remotePort, unsigned int remoteAddr)
{
    T* t = new (std::nothrow) T();
    if (t == nullptr)
        return nullptr;
    // A failed open deletes the object, so no half-opened transmitter is returned.
    if (t->Open(localPort, addr, remotePort, remoteAddr) < 0) {
        delete t;
        return nullptr;
    }
    t->SetBufferSize(kSendBufferSize, CSession::RecvBufferSize());
    return t;
}

}  // namespace

void CSession::SetRecvBufferSize(int bytes)
{
    g_recvBufferSize = bytes > 0 ? static_cast<int>(Bounded(bytes)) : 0;
}

int CSession::RecvBufferSize()
{
    int bytes = g_recvBufferSize;
    if (bytes > 0)
        return bytes;
    // The environment is read again on every call while no size is set, so a change made through
    // setenv shows on the next socket.
    bytes = ParseSize(getenv(kRecvBufferVariable));
    return bytes > 0 ? bytes : kDefaultRecvBufferSize;
}

CSession::CSession(trans_mode mode) : m_mode(mode), m_transmitter(nullptr) {}

CSession::~CSession()
{
    ReleaseTransmitter();
}

CTransmitter* CSession::InitTransmitter_udp(int localPort, char const* addr, int remotePort, unsigned int remoteAddr)
{
    return OpenSocketTransmitter<CUdpTransmitter>(localPort, addr, remotePort, remoteAddr);
}

CTransmitter* CSession::InitTransmitter_tcp(int localPort, char const* addr, int remotePort, unsigned int remoteAddr)
{
    return OpenSocketTransmitter<CTcpTransmitter>(localPort, addr, remotePort, remoteAddr);
}

CTransmitter* CSession::InitTransmitter_mcast(int /*localPort*/, char const* /*addr*/, int remotePort,
                                              unsigned int remoteAddr)
{
    CMcastTransmitter* t = new (std::nothrow) CMcastTransmitter();
    // Multicast opens by remote port and address only; the local port and address text are not
    // used. A failed allocation returns null through t.
    if (t != nullptr && t->Open(remotePort, remoteAddr) < 0) {
        delete t;
        return nullptr;
    }
    return t;
}

bool CSession::InitTransmitter(int localPort, char const* addr, int remotePort, unsigned int remoteAddr)
{
    // A second call replaces the transmitter; the earlier one is closed
    // rather than leaked.
    ReleaseTransmitter();
    switch (m_mode) {
    case TRANS_MODE_UDP:
        m_transmitter = InitTransmitter_udp(localPort, addr, remotePort, remoteAddr);
        break;
    case TRANS_MODE_TCP:
        m_transmitter = InitTransmitter_tcp(localPort, addr, remotePort, remoteAddr);
        break;
    case TRANS_MODE_MCAST:
        m_transmitter = InitTransmitter_mcast(localPort, addr, remotePort, remoteAddr);
        break;
    // An unknown mode leaves m_transmitter null, so InitTransmitter returns false.
    default:
        break;
    }
    return m_transmitter != nullptr;
}

void CSession::ReleaseTransmitter()
{
    delete m_transmitter;
    // Nulling the pointer makes repeated releases do nothing, as when Close runs and then the
    // destructor.
    m_transmitter = nullptr;
}
