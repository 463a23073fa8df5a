// The media of a standard RTSP session on the receive thread: the RTP and
// RTCP of each set-up track, over UDP port pairs or interleaved on the
// control connection. Every RTP packet goes to the sink exactly as received
// and into its track's RTCP statistics; sender reports are noted; receiver
// reports go back to the server about every 5 s (RFC 3550), on the track's
// RTCP port or channel.
#ifndef SC_STD_MEDIA_RECEIVER_H
#define SC_STD_MEDIA_RECEIVER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Export.h"
#include "transport/InterleavedLink.h"
#include "transport/RtcpReporter.h"
#include "transport/UdpPortPair.h"

// One set-up track as the receiver takes it.
struct std_media_track {
    bool video = true;            // the track the decoder gets
    uint32_t clockRate = 90000;   // of its RTP timestamps
    uint8_t rtpChannel = 0;       // interleaved channels
    uint8_t rtcpChannel = 1;
    std::unique_ptr<CUdpPortPair> udp;  // UDP: the bound pair named in the SETUP
    unsigned short serverRtcpPort = 0;  // UDP: where reports go (0: none sent)
};

// Where the received RTP packets go.
class IMediaBlockSink {
public:
    virtual void OnMediaBlock(char* data, int length, bool video) = 0;

protected:
    ~IMediaBlockSink() = default;
};

class SC_EXPORT CStdMediaReceiver : private IInterleavedFrameSink {
public:
    static constexpr size_t kMaxTracks = 2;
    static constexpr unsigned int kReportPeriodMs = 5000;

    // `link`: the control connection for interleaved media, null for UDP.
    // `serverAddr` (network order): UDP datagrams from elsewhere are dropped,
    // and reports go there. `packets` counts the RTP packets received, for a
    // watch on the media from another thread.
    CStdMediaReceiver(std::shared_ptr<IInterleavedLink> link, unsigned int serverAddr,
                      std::shared_ptr<std::atomic<uint32_t>> packets);
    // Detaches from the link when attached.
    ~CStdMediaReceiver();
    CStdMediaReceiver(const CStdMediaReceiver&) = delete;
    CStdMediaReceiver& operator=(const CStdMediaReceiver&) = delete;

    // False when kMaxTracks are there already, or a UDP track has no pair.
    bool AddTrack(std_media_track track);
    // Makes the receive thread the reader of the link from now on; called
    // before that thread starts, so that no answer is read by two.
    void Attach();
    // The receive thread's loop: returns once `wakeFd` is readable (it is
    // not read here).
    void Run(int wakeFd, IMediaBlockSink& sink);

private:
    struct track_state {
        std_media_track track;
        std::unique_ptr<CRtcpReporter> reporter;
    };

    void OnFrame(uint8_t channel, uint8_t* payload, size_t length) override;
    void ReceiveUdp(track_state& t, bool rtcp);
    void OnRtp(track_state& t, uint8_t* data, size_t length);
    void SendReports();
    int WaitMs() const;
    int PollSet(struct pollfd* fds, int wakeFd) const;

    std::shared_ptr<IInterleavedLink> m_link;
    bool m_attached = false;
    bool m_linkOpen = true;
    unsigned int m_serverAddr;
    std::shared_ptr<std::atomic<uint32_t>> m_packets;
    std::vector<track_state> m_tracks;
    IMediaBlockSink* m_sink = nullptr;  // during Run
    std::unique_ptr<uint8_t[]> m_buffer;
    std::unique_ptr<uint8_t[]> m_report;
    uint64_t m_nextReportUs = 0;
    uint32_t m_random;
};

#endif
