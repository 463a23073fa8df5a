/*
 * Runs one standard session over a CStdConnection through CStdRtspClient. Describe keeps the SDP
 * and the base and aggregate URLs. SetUp asks OPTIONS for the server's methods and sets up the
 * first video track and, if wanted, the first audio one. TakeMedia moves the set-up tracks into a
 * media receiver that shares the packet counter, and Play and the other controls then act on the
 * aggregate URL. Beat, called periodically, ends the session when the counter stands still for the
 * session timeout while playing, or when a keep-alive that falls due at half that timeout fails.
 */
#include "rtsp/StdSession.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "Log.h"
#include "Syn.h"
#include "rtspmsg/ControlUrl.h"
#include "rtspmsg/DecimalText.h"
#include "rtspmsg/HeaderText.h"
#include "rtspmsg/TextView.h"

namespace {

const int kOk = 200;
// Used when a track's first format gives no clock rate.
const uint32_t kVideoClockRate = 90000;
const uint32_t kAudioClockRate = 8000;
// Audio is offered the interleaved channels 2-3, after video's 0-1.
const uint8_t kAudioChannel = 2;

// Statuses that say the server does not know GET_PARAMETER.
bool MethodUnknown(int status)
{
    return status == 405 || status == 501 || status == 551;
}

// "name=a-b" (or "name=a") among the ';'-separated parameters of a
// Transport value; false when absent or not numbers.
bool PortRange(std::string_view transport, std::string_view name, uint32_t& low, uint32_t& high)
{
    // For "RTP/AVP;unicast;server_port=6970-6971" and the name server_port, low is 6970 and high
    // 6971; "interleaved=4" gives 4 and 5.
    while (!transport.empty()) {
        const std::string_view::size_type semi = transport.find(';');
        const std::string_view param = rtspmsg::TrimBlanks(transport.substr(0, semi));
        transport.remove_prefix(semi == std::string_view::npos ? transport.size() : semi + 1);
        const std::string_view::size_type eq = param.find('=');
        if (eq == std::string_view::npos || !rtspmsg::EqualNoCase(param.substr(0, eq), name))
            continue;
        const std::string_view value = param.substr(eq + 1);
        const std::string_view::size_type dash = value.find('-');
        if (!rtspmsg::ParseDecimal(value.substr(0, dash), 65535, low))
            return false;
        high = low + 1;
        return dash == std::string_view::npos || rtspmsg::ParseDecimal(value.substr(dash + 1), 65535, high);
    }
    return false;
}

}  // namespace

// The connection is held here and by the client, and TakeMedia later shares it with the media
// receiver for interleaved media.
CStdSession::CStdSession(std::shared_ptr<CStdConnection> connection, std_session_params params)
    : m_connection(connection), m_client(connection, params.user, params.password), m_params(std::move(params)),
      m_packets(std::make_shared<std::atomic<uint32_t>>(0))
{
}

bool CStdSession::Ok(const std::unique_ptr<CRtspMsg>& answer)
{
    if (CStdRtspClient::Status(answer.get()) != kOk)
        return false;
    // Every 200 answer resets m_lastAnswer, so any successful exchange, not only a keep-alive,
    // puts off the next keep-alive.
    m_lastAnswer = GetTickTime();
    return true;
}

CStdSession::Described CStdSession::Describe()
{
    std::unique_ptr<CRtspMsg> answer = m_client.Request(RTSP_DESCRIBE, m_params.url, {{"Accept", "application/sdp"}});
    const int status = CStdRtspClient::Status(answer.get());
    // A 401 still standing after the retries is a failure, not a sign of another kind of server,
    // so the automatic profile does not fall back to the dialect.
    if (status == 401)
        return Described::kFailed;
    // Any other status, no answer, or a 200 without a body counts as a server of another kind.
    if (!Ok(answer) || answer->m_content == nullptr || answer->m_contentLength <= 0)
        return Described::kOther;
    m_sdpText.assign(answer->m_content, static_cast<size_t>(answer->m_contentLength));
    // A description without a video track is treated like none at all.
    if (!m_sdp.Parse(m_sdpText.data(), m_sdpText.size()) || m_sdp.FirstVideo() == nullptr) {
        CLog::Printf(CLog::kError, "kqv--------client CStdSession DESCRIBE gave no usable description\n");
        m_sdpText.clear();
        return Described::kOther;
    }
    m_base = CControlUrl::Base(*answer, m_params.url);
    m_aggregate = m_sdp.AggregateUrl(m_base);
    return Described::kStandard;
}

// The keep-alive is a GET_PARAMETER unless the server's "Public" list
// leaves it out.
void CStdSession::LearnMethods()
{
    std::unique_ptr<CRtspMsg> answer = m_client.Request(RTSP_OPTIONS, m_params.url);
    std::string methods;
    // When OPTIONS fails or the answer lists no methods, m_getParameter keeps the value it had.
    if (Ok(answer) && rtspmsg::HeaderText(*answer, "Public", methods))
        m_getParameter = rtspmsg::ListHas(methods, "GET_PARAMETER");
}

bool CStdSession::SetUp()
{
    LearnMethods();
    const CSdpMedia* video = m_sdp.FirstVideo();
    if (video == nullptr || !SetUpTrack(*video, true, 0))
        return false;
    const CSdpMedia* audio = m_params.audio ? m_sdp.FirstAudio() : nullptr;
    // A failed audio setup is logged, and the session goes on with video alone.
    if (audio != nullptr && !SetUpTrack(*audio, false, kAudioChannel))
        CLog::Printf(CLog::kError, "kqv--------client CStdSession audio track not set up\n");
    m_mediaTick = GetTickTime();
    return true;
}

std::string CStdSession::TransportOffer(std_media_track& track, uint8_t channel) const
{
    char text[96];
    if (m_params.interleaved) {
        // With channel 0 the offer is "RTP/AVP/TCP;unicast;interleaved=0-1"; over UDP the pair's
        // RTP port and the port after it are offered.
        snprintf(text, sizeof(text), "RTP/AVP/TCP;unicast;interleaved=%u-%u", channel, channel + 1u);
    } else {
        const unsigned int port = track.udp->RtpPort();
        snprintf(text, sizeof(text), "RTP/AVP;unicast;client_port=%u-%u", port, port + 1u);
    }
    return text;
}

// The channels the server chose for interleaved media, or its RTCP port.
void CStdSession::TakeTransportAnswer(const CRtspMsg& answer, std_media_track& track)
{
    std::string transport;
    rtspmsg::HeaderText(answer, "Transport", transport);
    uint32_t low = 0;
    uint32_t high = 0;
    if (track.udp) {
        // Over UDP only the server's RTCP port, the upper end of server_port, is kept.
        if (PortRange(transport, "server_port", low, high))
            track.serverRtcpPort = static_cast<unsigned short>(high);
    } else if (PortRange(transport, "interleaved", low, high) && low <= 255 && high <= 255) {
        track.rtpChannel = static_cast<uint8_t>(low);
        track.rtcpChannel = static_cast<uint8_t>(high);
    }
}

bool CStdSession::SetUpTrack(const CSdpMedia& media, bool video, uint8_t channel)
{
    std_media_track track;
    track.video = video;
    const sdp_format* format = media.FirstFormat();
    track.clockRate = format != nullptr && format->clockRate != 0 ? format->clockRate
                                                                 : (video ? kVideoClockRate : kAudioClockRate);
    track.rtpChannel = channel;
    track.rtcpChannel = static_cast<uint8_t>(channel + 1);
    if (!m_params.interleaved) {
        // Over UDP each track opens its port pair before the SETUP, since the offer names its
        // port.
        track.udp.reset(new CUdpPortPair());
        if (!track.udp->Open())
            return false;
    }
    std::unique_ptr<CRtspMsg> answer =
        m_client.Request(RTSP_SETUP, media.ControlUrl(m_base), {{"Transport", TransportOffer(track, channel)}});
    if (!Ok(answer))
        return false;
    // TakeSession keeps only the first session it gets, so the video SETUP's answer names the
    // session for every later request.
    m_client.TakeSession(*answer);
    TakeTransportAnswer(*answer, track);
    m_tracks.push_back(std::move(track));
    return true;
}

std::unique_ptr<CStdMediaReceiver> CStdSession::TakeMedia()
{
    std::shared_ptr<IInterleavedLink> link;
    // Over UDP the receiver gets a null link, so the connection carries no media.
    if (m_params.interleaved)
        link = m_connection;
    std::unique_ptr<CStdMediaReceiver> media(new CStdMediaReceiver(link, m_params.serverAddr, m_packets));
    for (std_media_track& track : m_tracks)
        media->AddTrack(std::move(track));
    // The tracks are moved out, so a second TakeMedia returns a receiver with none.
    m_tracks.clear();
    return media;
}

// Live when the description's range starts at "now", or it gives none.
bool CStdSession::IsLive() const
{
    uint32_t start = 0;
    uint32_t end = 0;
    const CSdpMedia* video = m_sdp.FirstVideo();
    const bool ranged = m_sdp.m_session.NptRange(start, end) || (video != nullptr && video->NptRange(start, end));
    // A non-live session gets a Range in Play; Seek and Rate accept only such a session.
    return !ranged || start == CSdpSection::kNoTime;
}

int CStdSession::PlayWith(const CStdRtspClient::header_list& headers)
{
    if (!Ok(m_client.Request(RTSP_PLAY, m_aggregate, headers)))
        return -1;
    // The media clock restarts only on the move into playing, not on a seek while already playing.
    if (!m_playing)
        m_mediaTick = GetTickTime();
    m_playing = true;
    return 0;
}

int CStdSession::Play()
{
    if (IsLive())
        return PlayWith({});
    return PlayWith({{"Range", "npt=0.000-"}});
}

int CStdSession::Resume()
{
    return PlayWith({});
}

int CStdSession::Seek(unsigned long seconds)
{
    if (IsLive())
        return -1;
    // Seek(90) sends the Range "npt=90.000-".
    return PlayWith({{"Range", "npt=" + std::to_string(seconds) + ".000-"}});
}

int CStdSession::Rate(int scale)
{
    if (IsLive())
        return -1;
    char text[32];
    // A scale of 3 is sent as "3.0", 0 as "1.0", and -4 as "0.250", a quarter of normal speed.
    if (scale >= 0)
        snprintf(text, sizeof(text), "%d.0", scale == 0 ? 1 : scale);
    else
        snprintf(text, sizeof(text), "%.3f", 1.0 / -static_cast<double>(scale));
    return PlayWith({{"Scale", text}});
}

int CStdSession::Pause()
{
    if (!Ok(m_client.Request(RTSP_PAUSE, m_aggregate)))
        return -1;
    m_playing = false;
    return 0;
}

int CStdSession::Teardown()
{
    m_ended = true;
    m_playing = false;
    // m_ended is already set, so Beat stops even when no session exists to tear down and -1 is
    // returned.
    if (m_client.SessionId().empty())
        return -1;
    return Ok(m_client.Request(RTSP_TEARDOWN, m_aggregate)) ? 0 : -1;
}

int CStdSession::SetParameter(const char* content, int contentLength, char* reply, int replySize, int* replyLength)
{
    if (contentLength < 0 || (content == nullptr && contentLength > 0))
        return -1;
    const std::string body(content != nullptr ? content : "", static_cast<size_t>(contentLength));
    std::unique_ptr<CRtspMsg> answer =
        m_client.Request(RTSP_SET_PARAMETER, m_aggregate, {{"Content-Type", "text/parameters"}}, body);
    if (!Ok(answer))
        return -1;
    const int length = answer->m_content != nullptr ? answer->m_contentLength : 0;
    // The reply is copied only when it fits in replySize; otherwise *replyLength is left unset
    // while 0 is still returned.
    if (reply != nullptr && length <= replySize) {
        if (length > 0)
            memcpy(reply, answer->m_content, static_cast<size_t>(length));
        if (replyLength != nullptr)
            *replyLength = length;
    }
    return 0;
}

unsigned int CStdSession::TimeoutMs() const
{
    const unsigned int seconds = m_client.TimeoutSeconds();
    // A server timeout of 60 gives 60000 ms; without one, kDefaultTimeoutSeconds is used.
    return (seconds != 0 ? seconds : kDefaultTimeoutSeconds) * 1000u;
}

bool CStdSession::KeepAlive()
{
    if (m_getParameter) {
        std::unique_ptr<CRtspMsg> answer = m_client.Request(RTSP_GET_PARAMETER, m_aggregate);
        if (Ok(answer))
            return true;
        // Only a status saying the method is unknown switches to OPTIONS for good; any other
        // failure, including no answer, counts as a lost session.
        if (!MethodUnknown(CStdRtspClient::Status(answer.get())))
            return false;
        m_getParameter = false;
    }
    return Ok(m_client.Request(RTSP_OPTIONS, m_aggregate));
}

bool CStdSession::MediaStopped(unsigned int now)
{
    // The count is only compared with the last one seen, so relaxed ordering is used.
    const uint32_t count = m_packets->load(std::memory_order_relaxed);
    // A new packet, or not playing, restarts the clock; only a count that stays unchanged for
    // TimeoutMs() while playing means the media stopped. The unsigned subtraction below stays
    // right across a wrap of the tick counter.
    if (!m_playing || count != m_mediaCount) {
        m_mediaCount = count;
        m_mediaTick = now;
        return false;
    }
    return now - m_mediaTick >= TimeoutMs();
}

bool CStdSession::Beat()
{
    if (m_ended)
        return false;
    const unsigned int now = GetTickTime();
    bool lost = MediaStopped(now);
    if (lost)
        CLog::Printf(CLog::kError, "kqv--------client CStdSession no media for the session timeout\n");
    else if (now - m_lastAnswer >= TimeoutMs() / 2 && !KeepAlive())
        lost = true;
    if (lost) {
        // A lost session stays ended: later Beat calls return false without sending anything.
        m_ended = true;
        m_playing = false;
    }
    return lost;
}
