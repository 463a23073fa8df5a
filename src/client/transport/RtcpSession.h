// RTCP session: a participants table with per-source receive statistics
// (sequence validation, loss and interarrival jitter as in RFC 3550 A.1, A.3
// and A.8), and absorption of compound RTCP packets. It builds no packets.
#ifndef SC_RTCP_SESSION_H
#define SC_RTCP_SESSION_H

#include <stdint.h>

#include "transport/Session.h"

class CRtcpPacket;

// Per-source statistics; jitter is kept multiplied by 16.
struct rtp_source {
    uint16_t max_seq;
    uint32_t cycles;  // a multiple of 65536
    uint32_t base_seq;
    uint32_t bad_seq;
    uint32_t probation;
    uint32_t received;
    uint32_t expected_prior;
    uint32_t received_prior;
    uint32_t transit;
    uint32_t jitter;
};

// One receiver-report block, host order.
struct rtcp_report_block {
    uint32_t ssrc;
    uint32_t lost;  // fraction lost (top 8 bits) and cumulative lost
    uint32_t last_seq;
    uint32_t jitter;
    uint32_t lsr;
    uint32_t dlsr;
};

struct rtcp_participant {
    uint32_t ssrc;  // 0 once the participant said BYE
    rtp_source source;
    uint32_t ssrc_copy;
    rtcp_report_block report;  // last block that named our own SSRC
    unsigned char cname[2 + 255];  // type byte, length byte, text
};

class SC_EXPORT CRtcpSession : public CSession {
public:
    static constexpr int MAX_DROPOUT = 3000;
    static constexpr int MAX_MISORDER = 100;
    static constexpr int MIN_SEQUENTIAL = 2;
    static constexpr uint32_t RTP_SEQ_MOD = 1u << 16;
    // Participants are appended and never removed; beyond this many new
    // sources are not recorded.
    static constexpr int kMaxParticipants = 64;

    explicit CRtcpSession(trans_mode mode);
    ~CRtcpSession() override;

    int Open(int localPort, char const* addr, int remotePort, unsigned int remoteAddr);
    int Close();
    int RTPPacketSent(int length, unsigned int timestamp);
    // Always -1; updates the sender's statistics unless it is our own SSRC.
    int RTPPacketRecv(unsigned int ssrc, unsigned int timestamp, unsigned int arrival, unsigned short seq);
    // -1 when a packet runs past the buffer; earlier packets stay processed.
    int ProcessCompoundRTCPPacket(void* data, int len);
    int ProcessRTCPPacket(CRtcpPacket* packet);
    int CreateRTCPPacket(void* buf, int* len);

    rtcp_participant* FindParticipant(unsigned int ssrc);
    // Appends a new entry (no check for an existing one); null when full.
    rtcp_participant* InsertParticipant(unsigned int ssrc);

    void init_seq(rtp_source* s, unsigned short seq);
    int update_seq(rtp_source* s, unsigned short seq, unsigned int ts, unsigned int arrival);
    uint32_t get_lost(rtp_source* s);
    uint32_t get_jitter(rtp_source* s);
    uint32_t get_seq(rtp_source* s);

    uint32_t m_ssrc;  // own SSRC
    uint32_t m_lastRtpTimestamp;
    uint32_t m_packetsSent;
    uint32_t m_octetsSent;
    rtcp_participant m_participants[kMaxParticipants];
    int m_participantCount;

private:
    rtcp_participant* FindOrInsert(unsigned int ssrc);
    int ProcessReport(CRtcpPacket* packet);
    void ProcessSdes(CRtcpPacket* packet);
    void ProcessBye(CRtcpPacket* packet);
    int ProbationStep(rtp_source* s, unsigned short seq);
    void UpdateJitter(rtp_source* s, unsigned int ts, unsigned int arrival);
};

#endif
