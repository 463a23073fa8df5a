#include "transport/Session.h"

#include <new>

#include "transport/McastTransmitter.h"
#include "transport/TcpTransmitter.h"
#include "transport/UdpTransmitter.h"

namespace {

const int kSendBufferSize = 32768;
const int kRecvBufferSize = 65536;

// Opens a UDP or TCP transmitter and sizes its buffers; null on failure.
template <class T>
CTransmitter* OpenSocketTransmitter(int localPort, char const* addr, int remotePort, unsigned int remoteAddr)
{
    T* t = new (std::nothrow) T();
    if (t == nullptr)
        return nullptr;
    if (t->Open(localPort, addr, remotePort, remoteAddr) < 0) {
        delete t;
        return nullptr;
    }
    t->SetBufferSize(kSendBufferSize, kRecvBufferSize);
    return t;
}

}  // namespace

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
    default:
        break;
    }
    return m_transmitter != nullptr;
}

void CSession::ReleaseTransmitter()
{
    delete m_transmitter;
    m_transmitter = nullptr;
}
