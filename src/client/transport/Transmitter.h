// Abstract owner of the socket one media stream arrives on.
#ifndef SC_TRANSMITTER_H
#define SC_TRANSMITTER_H

#include "Export.h"
#include "transport/TransInfo.h"

class SC_EXPORT CTransmitter {
public:
    virtual ~CTransmitter() {}
    // Byte count, 0 or -1, as the system call returned it.
    virtual int SendPacket(void* buf, int len) = 0;
    virtual int RecvPacket(void* buf, int len) = 0;
    virtual trans_mode GetTransMode() = 0;
    // The socket to wait on; -1 when there is none.
    virtual int GetHandle() = 0;
    virtual int Connect() = 0;
    virtual int Accept() = 0;
};

#endif
