// State of one management connection, frame reassembly and dispatch of
// whole frames to the message codec or the host's log callback.
#ifndef SC_MF_CLIENT_H
#define SC_MF_CLIENT_H

#include "mgmt/SelfProtocol.h"
#include "StreamClient.h"

enum {
    MF_VALUE_SLOTS = 8,
    MF_RECV_BUFFER = 2048,
    MF_SAVE_BUFFER = 2560,
    // Largest payload the server is expected to send; longer ones are reported.
    MF_MAX_PAYLOAD = 0x4FF,
    // Longest record a log frame is expected to hold; longer ones are reported.
    MF_MAX_LOG_RECORD = 230,
    // Records one log query takes at most; a server that sends more ends it.
    MF_MAX_LOG_RECORDS = 100000,
};

struct MF_CLIENT {
    MFS_MSG_st m_msg;                // last XML message received
    int m_values[MF_VALUE_SLOTS];    // its value slots, in descriptor order
    MF_LOGQUERY_CB m_logCallBack;    // null: log records are dropped
    void* m_logUser;
    int m_logCount;                  // "number" of the last good log response
    int m_logReceived;               // records received in the running log query
    int m_socket;                    // -1 when none
    int m_savedLen;                  // bytes of an incomplete frame held
    int m_partial;                   // 1 while an incomplete frame is held
    char m_recvBuffer[MF_RECV_BUFFER];
    char m_saveBuffer[MF_SAVE_BUFFER];
};

// Feeds received bytes into the reassembly. Returns 1 when an exchange is
// complete, 0 when more data is needed, -1 on a framing error or unexpected
// message, or RecvQuery's result for the last frame.
int parsePacket(MF_CLIENT* client, char* data, int length);
// Dispatches one complete frame: 1 exchange complete, 0 go on, -1 unexpected.
int RecvQuery(MF_CLIENT* client, char* frame);

#endif
