// Common base of a media session: creates, owns and releases the one
// transmitter that carries the session's packets.
#ifndef SC_SESSION_H
#define SC_SESSION_H

#include "Export.h"
#include "transport/TransInfo.h"

class CTransmitter;

class SC_EXPORT CSession {
public:
    explicit CSession(trans_mode mode);
    virtual ~CSession();

    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    // Each returns an opened transmitter of its kind, or null.
    virtual CTransmitter* InitTransmitter_udp(int localPort, char const* addr, int remotePort, unsigned int remoteAddr);
    virtual CTransmitter* InitTransmitter_tcp(int localPort, char const* addr, int remotePort, unsigned int remoteAddr);
    virtual CTransmitter* InitTransmitter_mcast(int localPort, char const* addr, int remotePort, unsigned int remoteAddr);

    // The receive buffer each media socket asks for: `bytes` once set here
    // (0 forgets it), else STREAMCLIENT_RCVBUF (bytes, or a count with a K or
    // M suffix), else 4 MiB, room for the packet bursts of video pictures.
    // Sizes are kept within 4 KiB..64 MiB.
    static void SetRecvBufferSize(int bytes);
    static int RecvBufferSize();

    // Opens the transmitter of m_mode; a session opens it once.
    bool InitTransmitter(int localPort, char const* addr, int remotePort, unsigned int remoteAddr);
    void ReleaseTransmitter();

    trans_mode m_mode;
    CTransmitter* m_transmitter;  // owned
};

#endif
