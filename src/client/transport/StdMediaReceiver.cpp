/*
 * Receives a session's RTP and RTCP on one thread. AddTrack registers up to two tracks, each with
 * its own RTCP reporter and SSRC. Attach hands the interleaved link to this object. Run then polls
 * a wake-up descriptor together with either the link or every track's RTP and RTCP sockets, until
 * the wake-up descriptor turns readable. RTP goes to the reporter, the shared counter and the
 * sink; RTCP goes to the reporter. Reports go out whenever the randomized deadline in
 * m_nextReportUs passes, and m_random serves both the SSRCs and that spread.
 */
#include "transport/StdMediaReceiver.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <random>
#include <string>

#include "Log.h"
#include "transport/Session.h"
#include "net/SocketUtil.h"

namespace {

const size_t kDatagramSize = 64 * 1024;
const unsigned int kFirstReportMs = 2500;
const int kRetryPauseMs = 20;
// Datagrams read after one wake-up at most, so that the stop is seen between
// bursts.
const int kDrainLimit = 256;

uint64_t NowUs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

uint32_t RandomSeed()
{
    std::random_device device;
    uint32_t seed = device();
    // Zero is replaced by 1 as the generator's starting state.
    return seed != 0 ? seed : 1;
}

std::string Cname(uint32_t ssrc)
{
    char text[32];
    // %08x gives eight hex digits, so the 21-character text and its terminator fit the 32-byte
    // array.
    snprintf(text, sizeof(text), "streamclient-%08x", ssrc);
    return text;
}

}  // namespace

CStdMediaReceiver::CStdMediaReceiver(std::shared_ptr<IInterleavedLink> link, unsigned int serverAddr,
                                     std::shared_ptr<std::atomic<uint32_t>> packets)
    : m_link(std::move(link)), m_serverAddr(serverAddr), m_packets(std::move(packets)), m_random(RandomSeed())
{
}

CStdMediaReceiver::~CStdMediaReceiver()
{
    // Only a receiver that attached detaches, so one destroyed before Attach leaves the link
    // alone.
    if (m_attached)
        m_link->Detach();
}

bool CStdMediaReceiver::AddTrack(std_media_track track)
{
    // A track without a UDP pair relies on interleaved channels, so it needs a link.
    if (m_tracks.size() >= kMaxTracks || (!m_link && !track.udp))
        return false;
    // Each track reports under an SSRC of its own.
    m_random = m_random * 1664525u + 1013904223u;
    // A zero result from the step becomes 1, so no track gets SSRC 0.
    const uint32_t ssrc = m_random != 0 ? m_random : 1;
    // Video comes in bursts of a frame's packets: a large buffer keeps them.
    if (track.udp)
        sockutil::SetReceiveBuffer(track.udp->RtpSocket(), CSession::RecvBufferSize());
    track_state state;
    state.reporter.reset(new CRtcpReporter(ssrc, track.clockRate, Cname(ssrc)));
    state.track = std::move(track);
    m_tracks.push_back(std::move(state));
    return true;
}

void CStdMediaReceiver::Attach()
{
    if (m_link && !m_attached) {
        sockutil::SetReceiveBuffer(m_link->Handle(), CSession::RecvBufferSize());
        m_link->Attach();
        m_attached = true;
    }
}

int CStdMediaReceiver::WaitMs() const
{
    const uint64_t now = NowUs();
    // Rounds up so poll does not wake just before the deadline: 1500 us left gives 2 ms. A passed
    // deadline gives 0, so poll returns at once and the reports go out.
    return now >= m_nextReportUs ? 0 : static_cast<int>((m_nextReportUs - now + 999) / 1000);
}

// The wake-up descriptor first, then the link, or each track's two sockets.
int CStdMediaReceiver::PollSet(pollfd* fds, int wakeFd) const
{
    int n = 0;
    fds[n++] = pollfd{wakeFd, POLLIN, 0};
    if (m_link) {
        // Once the link has closed, its slot holds -1, which poll ignores, so only the wake-up
        // descriptor can end the wait.
        fds[n++] = pollfd{m_linkOpen ? m_link->Handle() : -1, POLLIN, 0};
        return n;
    }
    for (const track_state& t : m_tracks) {
        fds[n++] = pollfd{t.track.udp->RtpSocket(), POLLIN, 0};
        fds[n++] = pollfd{t.track.udp->RtcpSocket(), POLLIN, 0};
    }
    return n;
}

void CStdMediaReceiver::Run(int wakeFd, IMediaBlockSink& sink)
{
    m_sink = &sink;
    m_buffer.reset(new uint8_t[kDatagramSize]);
    m_report.reset(new uint8_t[CRtcpReporter::MaxSize()]);
    m_nextReportUs = NowUs() + kFirstReportMs * 1000u;
    // Room for the wake-up descriptor plus two sockets for each of kMaxTracks tracks.
    pollfd fds[1 + 2 * kMaxTracks];
    for (;;) {
        const int n = PollSet(fds, wakeFd);
        const int rc = poll(fds, static_cast<nfds_t>(n), WaitMs());
        // On a poll failure other than EINTR, the loop waits up to 20 ms on the wake-up
        // descriptor. This keeps it from spinning and still ends it on a stop.
        if (rc < 0 && errno != EINTR && sockutil::WaitReady(wakeFd, POLLIN, kRetryPauseMs))
            break;
        if (rc > 0 && fds[0].revents != 0)
            break;
        // The deadline is checked on every pass, so reports go out on time even while data keeps
        // arriving.
        if (NowUs() >= m_nextReportUs)
            SendReports();
        if (rc <= 0)
            continue;
        if (m_link) {
            // Pump returning false means the link can give no more data; from the next pass on,
            // slot 1 holds -1.
            if (fds[1].revents != 0 && !m_link->Pump(*this))
                m_linkOpen = false;  // nothing more can arrive; only the stop is waited for
            continue;
        }
        for (size_t i = 0; i < m_tracks.size(); ++i) {
            // Track i's RTP socket is in slot 1 + 2i and its RTCP socket in slot 2 + 2i, the order
            // PollSet built.
            if (fds[1 + 2 * i].revents != 0)
                ReceiveUdp(m_tracks[i], false);
            if (fds[2 + 2 * i].revents != 0)
                ReceiveUdp(m_tracks[i], true);
        }
    }
    m_sink = nullptr;
}

// Reads every datagram queued (up to kDrainLimit); datagrams from anywhere
// but the server, and empty ones, are dropped.
void CStdMediaReceiver::ReceiveUdp(track_state& t, bool rtcp)
{
    const int fd = rtcp ? t.track.udp->RtcpSocket() : t.track.udp->RtpSocket();
    for (int reads = 0; reads < kDrainLimit; ++reads) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof(from);
        // MSG_DONTWAIT makes an empty queue end the loop with n < 0, and 64 KiB holds any UDP
        // datagram.
        const ssize_t n =
            recvfrom(fd, m_buffer.get(), kDatagramSize, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0)
            return;
        // A server address of 0 accepts datagrams from any sender.
        if (n == 0 || (m_serverAddr != 0 && from.sin_addr.s_addr != m_serverAddr))
            continue;
        if (rtcp)
            t.reporter->OnRtcp(m_buffer.get(), static_cast<size_t>(n), NowUs());
        else
            OnRtp(t, m_buffer.get(), static_cast<size_t>(n));
    }
}

void CStdMediaReceiver::OnFrame(uint8_t channel, uint8_t* payload, size_t length)
{
    for (track_state& t : m_tracks) {
        // A channel matching neither of a track's channels is tried on the next track, and dropped
        // when no track matches.
        if (channel == t.track.rtpChannel) {
            OnRtp(t, payload, length);
            return;
        }
        if (channel == t.track.rtcpChannel) {
            t.reporter->OnRtcp(payload, length, NowUs());
            return;
        }
    }
}

void CStdMediaReceiver::OnRtp(track_state& t, uint8_t* data, size_t length)
{
    if (CLog::Enabled(CLog::kAll))
        CLog::Printf(CLog::kAll, "kqv----------RecvPacket, Packet length is %d.\n", static_cast<int>(length));
    // m_sink is set only while Run executes. The calls reaching here come from Run, through
    // ReceiveUdp or through the frame sink handed to Pump.
    t.reporter->OnRtp(data, length, NowUs());
    m_packets->fetch_add(1, std::memory_order_relaxed);
    m_sink->OnMediaBlock(reinterpret_cast<char*>(data), static_cast<int>(length), t.track.video);
}

// Reports go out every 5 s on average, spread over 2.5 to 7.5 s as RFC 3550
// asks so that receivers do not fall into step.
void CStdMediaReceiver::SendReports()
{
    for (track_state& t : m_tracks) {
        const size_t size = t.reporter->Build(m_report.get(), CRtcpReporter::MaxSize(), NowUs());
        // A size of 0 means the reporter has nothing to send for this track.
        if (size == 0)
            continue;
        // Over a closed link the report is dropped. Over UDP no report goes out when the server
        // named no RTCP port, and send results are not checked.
        if (m_link) {
            if (m_linkOpen)
                m_link->TrySendFrame(t.track.rtcpChannel, m_report.get(), size);
        } else if (t.track.serverRtcpPort != 0) {
            const sockaddr_in to = sockutil::MakeAddr(t.track.serverRtcpPort, m_serverAddr);
            sendto(t.track.udp->RtcpSocket(), m_report.get(), size, MSG_NOSIGNAL | MSG_DONTWAIT,
                   reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        }
    }
    m_random = m_random * 1664525u + 1013904223u;
    // Example: r % 1001 = 500 gives a spread of 2,500,000 us and the next report 5 s from now. A
    // value of 0 gives 2.5 s and 1000 gives 7.5 s.
    const uint64_t spreadUs = static_cast<uint64_t>(kReportPeriodMs) * 1000u * (m_random % 1001u) / 1000u;
    m_nextReportUs = NowUs() + kReportPeriodMs * 500u + spreadUs;
}
