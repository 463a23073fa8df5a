// Multicast placeholder: opens nothing and answers every operation with 0.
#ifndef SC_MCAST_TRANSMITTER_H
#define SC_MCAST_TRANSMITTER_H

#include "transport/Transmitter.h"

class SC_EXPORT CMcastTransmitter : public CTransmitter {
public:
    int Open(int /*remotePort*/, unsigned int /*remoteAddr*/) { return 0; }
    int Close() { return 0; }

    int SendPacket(void*, int) override { return 0; }
    int RecvPacket(void*, int) override { return 0; }
    trans_mode GetTransMode() override { return TRANS_MODE_MCAST; }
    // No socket: -1, so that nobody waits on descriptor 0.
    int GetHandle() override { return -1; }
    int Connect() override { return 0; }
    int Accept() override { return 0; }
};

#endif
