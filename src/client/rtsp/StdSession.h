// The standard RTSP dialogue of one stream (RFC 2326): DESCRIBE and its SDP,
// OPTIONS for the methods the server knows, SETUP of the first video track
// (and of the first audio track when asked) over UDP or interleaved TCP,
// PLAY, PAUSE, TEARDOWN, and the keep-alive that holds the session: a
// GET_PARAMETER (an OPTIONS when the server does not list GET_PARAMETER) at
// half the session timeout, with a watch on the media while it plays. The
// receiver reports go with the media (see CStdMediaReceiver).
#ifndef SC_STD_SESSION_H
#define SC_STD_SESSION_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Export.h"
#include "rtsp/StdConnection.h"
#include "rtsp/StdRtspClient.h"
#include "rtspmsg/SdpSession.h"
#include "transport/StdMediaReceiver.h"

// What a standard session is opened with.
struct std_session_params {
    std::string url;        // the presentation, without user information
    std::string user;       // credentials for a 401; empty user: none
    std::string password;
    bool interleaved = false;  // media on the control connection, else UDP
    bool audio = false;        // also the first audio track
    unsigned int serverAddr = 0;  // network order
};

class SC_EXPORT CStdSession {
public:
    enum class Described { kStandard, kOther, kFailed };
    // How often the control thread calls Beat.
    static constexpr unsigned int kBeatMs = 500;
    static constexpr unsigned int kDefaultTimeoutSeconds = 60;

    CStdSession(std::shared_ptr<CStdConnection> connection, std_session_params params);
    CStdSession(const CStdSession&) = delete;
    CStdSession& operator=(const CStdSession&) = delete;

    // DESCRIBE: kStandard for a 200 with an SDP that has a video track;
    // kFailed when the answer was a 401 that could not be answered (wrong or
    // missing credentials); kOther for anything else (no answer, another
    // status, no SDP).
    Described Describe();
    // OPTIONS, then SETUP of the tracks; false when the video track cannot
    // be set up (a failed audio track is left out).
    bool SetUp();
    // The media of the set-up tracks for the transport wrapper; once.
    std::unique_ptr<CStdMediaReceiver> TakeMedia();
    // The description as the server sent it.
    const std::string& Sdp() const { return m_sdpText; }

    // Each 0 on a 200 answer, else -1. Seek and Rate are refused (-1,
    // nothing sent) for a live presentation, which offers neither.
    int Play();
    int Resume();
    int Seek(unsigned long seconds);
    // `scale` as the dialect's rate steps give it: 0 normal speed, n > 0 n
    // times faster, n < 0 n times slower.
    int Rate(int scale);
    int Pause();
    int Teardown();
    int SetParameter(const char* content, int contentLength, char* reply, int replySize, int* replyLength);

    // One beat of the control thread: the keep-alive when due, and the watch
    // on the media. True once, when the session is found lost (a keep-alive
    // unanswered, or no media for the session timeout while playing).
    bool Beat();

    bool IsLive() const;
    uint32_t NextCSeq() const { return m_client.NextCSeq(); }
    // Gives up the control connection's socket (-1 when it is closed).
    int ReleaseSocket() { return m_connection->Release(); }

private:
    bool Ok(const std::unique_ptr<CRtspMsg>& answer);
    void LearnMethods();
    bool SetUpTrack(const CSdpMedia& media, bool video, uint8_t channel);
    std::string TransportOffer(std_media_track& track, uint8_t channel) const;
    static void TakeTransportAnswer(const CRtspMsg& answer, std_media_track& track);
    int PlayWith(const CStdRtspClient::header_list& headers);
    bool KeepAlive();
    bool MediaStopped(unsigned int now);
    unsigned int TimeoutMs() const;

    std::shared_ptr<CStdConnection> m_connection;
    CStdRtspClient m_client;
    std_session_params m_params;
    CSdpSession m_sdp;
    std::string m_sdpText;
    std::string m_base;       // for relative control URLs
    std::string m_aggregate;  // for requests on the whole presentation
    std::vector<std_media_track> m_tracks;
    std::shared_ptr<std::atomic<uint32_t>> m_packets;
    bool m_getParameter = true;  // the keep-alive is a GET_PARAMETER
    bool m_ended = false;        // torn down or lost: no more keep-alives
    bool m_playing = false;
    unsigned int m_lastAnswer = 0;   // tick of the last answered request
    unsigned int m_mediaTick = 0;    // tick the packet count last moved
    uint32_t m_mediaCount = 0;
};

#endif
