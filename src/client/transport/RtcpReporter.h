// Receiver reports (RFC 3550, 6.4.2) for the RTP stream of one track: every
// received packet feeds the RTCP session's statistics (sequence, loss,
// interarrival jitter), the sender reports that arrive give the LSR and DLSR
// fields, and Build writes the compound packet sent back: RR and SDES CNAME.
#ifndef SC_RTCP_REPORTER_H
#define SC_RTCP_REPORTER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "Export.h"
#include "transport/RtcpSession.h"

class SC_EXPORT CRtcpReporter {
public:
    static constexpr size_t kMaxCname = 64;
    static constexpr int kMaxSenders = 4;  // sender reports remembered, by SSRC
    static constexpr int kMaxBlocks = 31;  // the 5-bit report count

    // `ssrc`: our own; `clockRate`: of the track's RTP timestamps (0 taken as
    // 90 kHz); `cname` is cut to kMaxCname bytes.
    CRtcpReporter(uint32_t ssrc, uint32_t clockRate, const std::string& cname);
    CRtcpReporter(const CRtcpReporter&) = delete;
    CRtcpReporter& operator=(const CRtcpReporter&) = delete;

    // One RTP packet as received at `nowUs` (a monotonic clock in
    // microseconds); a packet that is no RTP version 2 is ignored.
    void OnRtp(const uint8_t* packet, size_t length, uint64_t nowUs);
    // A compound RTCP packet; the sender reports in it are noted.
    void OnRtcp(const uint8_t* data, size_t length, uint64_t nowUs);
    // Writes the receiver report (one block per source heard from) and the
    // SDES into `out`; the length, or 0 when `room` is too small.
    size_t Build(uint8_t* out, size_t room, uint64_t nowUs);
    // The largest Build can write.
    static size_t MaxSize();

    // The statistics, for reading.
    CRtcpSession& Statistics() { return m_stats; }

private:
    struct sender_info {
        uint32_t ssrc;
        uint32_t lsr;   // middle 32 bits of the report's NTP time
        uint64_t atUs;  // when it arrived
    };

    void NoteSenderReport(uint32_t ssrc, uint32_t lsr, uint64_t nowUs);
    const sender_info* SenderInfo(uint32_t ssrc) const;
    size_t WriteBlocks(uint8_t* out, uint64_t nowUs);
    size_t WriteSdes(uint8_t* out) const;

    CRtcpSession m_stats;
    uint32_t m_clockRate;
    std::string m_cname;
    sender_info m_senders[kMaxSenders];
    int m_senderCount = 0;
    int m_nextSender = 0;  // slot replaced when all are in use
};

#endif
