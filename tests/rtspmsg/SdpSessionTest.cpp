/*
 * Checks CSdpSession's parsing of session descriptions against three real bodies and many edited
 * ones. It covers the session and media sections, formats from m= and rtpmap lines, fmtp
 * parameters, attributes, control URLs resolved against a base URL, and npt ranges. Every parse
 * goes through ParseExact, so the parser always gets an exact-size heap buffer with nothing
 * readable past the given length. A refused parse must also empty whatever an earlier parse left
 * in the same object, and every prefix of a good body must parse without reading past its end. The
 * limits kMaxMedia, kMaxAttributes, kMaxFormats and kMaxText are tested one past the bound and
 * exactly at it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rtspmsg/SdpSession.h"

namespace {

// As GStreamer's RTSP server describes an H.264 stream with an audio track.
const char kH264WithAudio[] =
    "v=0\r\n"
    "o=- 11305798605258169593 1 IN IP4 127.0.0.1\r\n"
    "s=Session streamed with GStreamer\r\n"
    "i=rtsp-server\r\n"
    "t=0 0\r\n"
    "a=tool:GStreamer\r\n"
    "a=type:broadcast\r\n"
    "a=control:*\r\n"
    "a=range:npt=now-\r\n"
    "m=video 0 RTP/AVP 96\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "b=AS:524\r\n"
    "a=rtpmap:96 H264/90000\r\n"
    "a=framerate:25\r\n"
    "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0LADdoFB+wFqDAwNSgAAAMACAAAAwGUeKFV,aM48gA==;"
    "profile-level-id=42c00d;level-asymmetry-allowed=1\r\n"
    "a=control:stream=0\r\n"
    "a=ts-refclk:local\r\n"
    "a=mediaclk:sender\r\n"
    "a=ssrc:2044602749 cname:user2438503607@host-44421a2\r\n"
    "m=audio 0 RTP/AVP 0\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "b=AS:64\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "a=control:stream=1\r\n"
    "a=ts-refclk:local\r\n"
    "a=mediaclk:sender\r\n"
    "a=ssrc:1167840181 cname:user2438503607@host-44421a2\r\n";

// The same server's MJPEG stream, video only.
const char kMjpeg[] =
    "v=0\r\n"
    "o=- 7378563175544318007 1 IN IP4 127.0.0.1\r\n"
    "s=Session streamed with GStreamer\r\n"
    "i=rtsp-server\r\n"
    "t=0 0\r\n"
    "a=tool:GStreamer\r\n"
    "a=type:broadcast\r\n"
    "a=control:*\r\n"
    "a=range:npt=now-\r\n"
    "m=video 0 RTP/AVP 26\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=rtpmap:26 JPEG/90000\r\n"
    "a=framerate:25.000000\r\n"
    "a=control:stream=0\r\n"
    "a=ts-refclk:local\r\n"
    "a=mediaclk:sender\r\n"
    "a=ssrc:2537055102 cname:user3327548968@host-9638d582\r\n";

// A recording as cameras describe it: LF line ends, absolute media control
// URLs, a static payload type without rtpmap, audio first, a bounded range.
const char kRecording[] =
    "v=0\n"
    "o=- 1 1 IN IP4 127.0.0.1\n"
    "s=Recording\n"
    "t=0 0\n"
    "a=control:rtsp://127.0.0.1:8554/rec/\n"
    "a=range:npt=0-125.5\n"
    "m=audio 0 RTP/AVP 8\n"
    "a=control:rtsp://127.0.0.1:8554/rec/trackID=2\n"
    "m=video 0 RTP/AVP 97 26\n"
    "a=rtpmap:97 H265/90000\n"
    "a=fmtp:97  sprop-vps=QAEMAf//;sprop-sps=QgEBAWA=; sprop-pps=RAHA8vA8kAA=  \n"
    "a=control:trackID=1\n"
    "a=recvonly\n";

// Expected results for one body. base is the request URL that relative control URLs resolve
// against, media is the number of media sections, and the video and audio fields describe the
// first format of the first track of each kind.
struct SdpCase {
    const char* name;
    const char* text;
    const char* base;
    size_t media;
    const char* videoEncoding;
    int videoPt;
    const char* videoUrl;
    const char* audioEncoding;  // null: no audio track
    // Clock rate of the audio's first format; it is 0 when there is no audio.
    uint32_t audioClock;
    const char* audioUrl;
    const char* aggregateUrl;
};

// In the first two bodies, session control "*" makes the aggregate URL the base itself, and
// "stream=N" is appended to it. In the recording, the session control is absolute and becomes the
// aggregate. The absolute audio control is used as it is, and the relative "trackID=1" resolves
// with a single slash, even though this base has no trailing slash. Its audio is PCMA at 8000 from
// static type 8 with no rtpmap, and the video's first format is 97, not 26.
const SdpCase kCases[] = {
    {"h264+audio", kH264WithAudio, "rtsp://127.0.0.1:8554/h264/", 2, "H264", 96, "rtsp://127.0.0.1:8554/h264/stream=0",
     "PCMU", 8000, "rtsp://127.0.0.1:8554/h264/stream=1", "rtsp://127.0.0.1:8554/h264/"},
    {"mjpeg", kMjpeg, "rtsp://127.0.0.1:8554/mjpeg/", 1, "JPEG", 26, "rtsp://127.0.0.1:8554/mjpeg/stream=0", nullptr, 0,
     nullptr, "rtsp://127.0.0.1:8554/mjpeg/"},
    {"recording", kRecording, "rtsp://127.0.0.1:8554/rec", 2, "H265", 97, "rtsp://127.0.0.1:8554/rec/trackID=1", "PCMA",
     8000, "rtsp://127.0.0.1:8554/rec/trackID=2", "rtsp://127.0.0.1:8554/rec/"},
};

bool ParseExact(CSdpSession& sdp, const std::string& text)
{
    // An exact-size heap copy, so that a read past the end is reported.
    std::vector<char> copy(text.begin(), text.end());
    // Passes the size explicitly, so an embedded NUL in the text reaches the parser instead of
    // ending the body early.
    return sdp.Parse(copy.data(), copy.size());
}

// Counts "\nm=" occurrences, that is, m= lines that are not at the very start. Every body here
// begins with v=, so the count covers every media line.
size_t MediaLines(const std::string& text)
{
    size_t count = 0;
    for (size_t at = text.find("\nm="); at != std::string::npos; at = text.find("\nm=", at + 1))
        ++count;
    return count;
}

TEST(SdpSession, RealDescriptions)
{
    for (const SdpCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CSdpSession sdp;
        ASSERT_TRUE(ParseExact(sdp, c.text));
        EXPECT_EQ(sdp.m_media.size(), c.media);
        const CSdpMedia* video = sdp.FirstVideo();
        ASSERT_NE(video, nullptr);
        ASSERT_NE(video->FirstFormat(), nullptr);
        EXPECT_EQ(video->FirstFormat()->encoding, c.videoEncoding);
        EXPECT_EQ(video->FirstFormat()->payloadType, c.videoPt);
        EXPECT_EQ(video->FirstFormat()->clockRate, 90000u);
        EXPECT_EQ(video->ControlUrl(c.base), c.videoUrl);
        const CSdpMedia* audio = sdp.FirstAudio();
        // Audio must be found exactly when the case expects an audio encoding.
        ASSERT_EQ(audio != nullptr, c.audioEncoding != nullptr);
        if (audio != nullptr) {
            EXPECT_EQ(audio->FirstFormat()->encoding, c.audioEncoding);
            EXPECT_EQ(audio->FirstFormat()->clockRate, c.audioClock);
            EXPECT_EQ(audio->ControlUrl(c.base), c.audioUrl);
        }
        EXPECT_EQ(sdp.AggregateUrl(c.base), c.aggregateUrl);
    }
}

// fmtp lookup ignores case ("Packetization-Mode" finds packetization-mode), and a value runs up to
// the next ';', so it may contain ',' and '='. A missing name leaves the output unchanged.
// Attribute returns everything after the first colon, including later colons, as the ssrc line
// shows. "now-" leaves both ends of the range at kNoTime.
TEST(SdpSession, H264ParametersAndRange)
{
    CSdpSession sdp;
    ASSERT_TRUE(ParseExact(sdp, kH264WithAudio));
    EXPECT_EQ(sdp.m_name, "Session streamed with GStreamer");
    const CSdpMedia& video = *sdp.FirstVideo();
    std::string value;
    ASSERT_TRUE(video.FmtpParameter("sprop-parameter-sets", value));
    EXPECT_EQ(value, "Z0LADdoFB+wFqDAwNSgAAAMACAAAAwGUeKFV,aM48gA==");
    ASSERT_TRUE(video.FmtpParameter("Packetization-Mode", value));
    EXPECT_EQ(value, "1");
    value = "untouched";
    EXPECT_FALSE(video.FmtpParameter("sprop-vps", value));
    EXPECT_EQ(value, "untouched");
    ASSERT_NE(video.Attribute("framerate"), nullptr);
    EXPECT_EQ(*video.Attribute("framerate"), "25");
    EXPECT_EQ(*video.Attribute("ssrc"), "2044602749 cname:user2438503607@host-44421a2");
    EXPECT_EQ(sdp.m_session.m_range, "npt=now-");
    uint32_t start = 1;
    uint32_t end = 1;
    ASSERT_TRUE(sdp.m_session.NptRange(start, end));
    EXPECT_EQ(start, CSdpSection::kNoTime);
    EXPECT_EQ(end, CSdpSection::kNoTime);
}

// Formats keep the order of the m= line. A missing name gives null from Format, and the fmtp
// values are trimmed of the spaces around them, including the two trailing ones after sprop-pps. A
// flag attribute such as recvonly is present with an empty value. The range "0-125.5" is read in
// milliseconds, so the end becomes 125500. The media section has no range of its own, so NptRange
// there is false and leaves end untouched.
TEST(SdpSession, RecordingFormatsAndRange)
{
    CSdpSession sdp;
    ASSERT_TRUE(ParseExact(sdp, kRecording));
    const CSdpMedia& video = *sdp.FirstVideo();
    ASSERT_EQ(video.m_formats.size(), 2u);
    // The second payload type has no rtpmap and takes its static mapping.
    ASSERT_NE(video.Format(26), nullptr);
    EXPECT_EQ(video.Format(26)->encoding, "JPEG");
    EXPECT_FALSE(video.Format(26)->mapped);
    EXPECT_EQ(video.Format(98), nullptr);
    std::string value;
    ASSERT_TRUE(video.FmtpParameter("sprop-pps", value));
    EXPECT_EQ(value, "RAHA8vA8kAA=");
    EXPECT_NE(video.Attribute("recvonly"), nullptr);
    EXPECT_EQ(*video.Attribute("recvonly"), "");
    uint32_t start = 1;
    uint32_t end = 1;
    ASSERT_TRUE(sdp.m_session.NptRange(start, end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 125500u);
    EXPECT_FALSE(video.NptRange(start, end));
    EXPECT_EQ(end, 125500u);
}

// These bodies are accepted: a body without media, blank lines, a body without a final line end,
// an rtpmap naming a type the m= line does not offer, a non-RTP media line, a port with a count,
// and unknown line letters.
TEST(SdpSession, EdgeCasesAccepted)
{
    struct Case {
        const char* name;
        std::string text;
        size_t media;
    };
    const Case cases[] = {
        {"no media", "v=0\r\ns=x\r\n", 0},
        {"blank lines and no final line end", "\r\nv=0\r\n\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000", 1},
        {"rtpmap for a type not offered", "v=0\nm=video 0 RTP/AVP 96\na=rtpmap:97 H264/90000\n", 1},
        {"non-RTP media keeps no formats", "v=0\nm=application 9 TCP/WSP wsp\n", 1},
        {"port count", "v=0\nm=video 5000/2 RTP/AVP 96\n", 1},
        {"unknown line types", "v=0\nz=anything\nk=clear:x\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSdpSession sdp;
        ASSERT_TRUE(ParseExact(sdp, c.text));
        EXPECT_EQ(sdp.m_media.size(), c.media);
    }
    CSdpSession sdp;
    // The rtpmap for 97 adds no format. Dynamic type 96 has no static mapping, so its encoding
    // stays empty.
    ASSERT_TRUE(ParseExact(sdp, "v=0\nm=video 0 RTP/AVP 96\na=rtpmap:97 H264/90000\n"));
    EXPECT_EQ(sdp.FirstVideo()->FirstFormat()->encoding, "");
    EXPECT_EQ(sdp.FirstAudio(), nullptr);
}

// Each over-limit body goes one past its bound, because the loops run to the bound inclusive.
TEST(SdpSession, MalformedRefusedAndLeftEmpty)
{
    std::string manyMedia = "v=0\n";
    for (size_t i = 0; i <= CSdpSession::kMaxMedia; ++i)
        manyMedia += "m=video 0 RTP/AVP 96\n";
    std::string manyAttributes = "v=0\nm=video 0 RTP/AVP 96\n";
    for (size_t i = 0; i <= CSdpSection::kMaxAttributes; ++i)
        manyAttributes += "a=x-" + std::to_string(i) + "\n";
    std::string manyFormats = "v=0\nm=video 0 RTP/AVP";
    for (size_t i = 0; i <= CSdpMedia::kMaxFormats; ++i)
        manyFormats += " " + std::to_string(i + 90);
    // The s= line alone holds kMaxText bytes, so with "v=0\n" and the line end the body is longer
    // than kMaxText.
    std::string tooLong = "v=0\ns=" + std::string(CSdpSession::kMaxText, 'x') + "\n";

    struct Case {
        const char* name;
        std::string text;
    };
    // A CR inside a line, not just before the LF, is refused, so one value cannot carry a second
    // line. The NUL case gives an explicit length of 18, so the NUL byte sits inside the a= line.
    const Case cases[] = {
        {"empty", ""},
        {"blank only", "\r\n\r\n"},
        {"no version first", "s=x\nv=0\n"},
        {"version 1", "v=1\n"},
        {"second version", "v=0\nv=0\n"},
        {"line without type", "v=0\nhello\n"},
        {"upper-case type", "v=0\nM=video 0 RTP/AVP 96\n"},
        {"control byte in a line", "v=0\nm=video 0 RTP/AVP 96\na=control:x\rPLAY\n"},
        {"NUL byte", std::string("v=0\na=control:a\0b\n", 18)},
        {"media without format", "v=0\nm=video 0 RTP/AVP\n"},
        {"media port too big", "v=0\nm=video 65536 RTP/AVP 96\n"},
        {"media port sign", "v=0\nm=video -1 RTP/AVP 96\n"},
        {"payload type above 127", "v=0\nm=video 0 RTP/AVP 128\n"},
        {"payload type not a number", "v=0\nm=video 0 RTP/AVP h264\n"},
        {"rtpmap without clock", "v=0\nm=video 0 RTP/AVP 96\na=rtpmap:96 H264\n"},
        {"rtpmap clock zero", "v=0\nm=video 0 RTP/AVP 96\na=rtpmap:96 H264/0\n"},
        {"rtpmap clock overflow", "v=0\nm=video 0 RTP/AVP 96\na=rtpmap:96 H264/4294967296\n"},
        {"rtpmap empty encoding", "v=0\nm=video 0 RTP/AVP 96\na=rtpmap:96 /90000\n"},
        {"rtpmap bad channels", "v=0\nm=audio 0 RTP/AVP 97\na=rtpmap:97 L16/8000/x\n"},
        {"fmtp without type", "v=0\nm=video 0 RTP/AVP 96\na=fmtp:packetization-mode=1\n"},
        {"attribute without name", "v=0\na=:x\n"},
        {"too many media", manyMedia},
        {"too many attributes", manyAttributes},
        {"too many formats", manyFormats},
        {"longer than the bound", tooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSdpSession sdp;
        ASSERT_TRUE(ParseExact(sdp, kH264WithAudio));  // a refusal empties what was there
        EXPECT_FALSE(ParseExact(sdp, c.text));
        // After a refusal, the media list, the name and the session attributes are all empty, even
        // though the object held a full parse just before.
        EXPECT_TRUE(sdp.m_media.empty());
        EXPECT_TRUE(sdp.m_name.empty());
        EXPECT_TRUE(sdp.m_session.m_attributes.empty());
    }
    CSdpSession sdp;
    // A null pointer with size 0 is refused.
    EXPECT_FALSE(sdp.Parse(nullptr, 0));
}

// Exactly kMaxMedia sections in a body of exactly kMaxText bytes are accepted. The padding is
// blank LF lines, which the parser skips.
TEST(SdpSession, BoundsAreInclusive)
{
    std::string text = "v=0\n";
    for (size_t i = 0; i < CSdpSession::kMaxMedia; ++i)
        text += "m=video 0 RTP/AVP 96\n";
    text += std::string(CSdpSession::kMaxText - text.size(), '\n');
    ASSERT_EQ(text.size(), CSdpSession::kMaxText);
    CSdpSession sdp;
    EXPECT_TRUE(ParseExact(sdp, text));
    EXPECT_EQ(sdp.m_media.size(), CSdpSession::kMaxMedia);
}

// A body cut anywhere is read without going past its end and never gains
// media sections; cut at a line end, it is a whole description of its own.
TEST(SdpSession, EveryPrefix)
{
    for (const SdpCase& c : kCases) {
        const std::string text = c.text;
        CSdpSession whole;
        ASSERT_TRUE(ParseExact(whole, text));
        // n runs over every proper prefix. The empty prefix at n = 0 is refused, which is why ok
        // is only required after a line end.
        for (size_t n = 0; n < text.size(); ++n) {
            CSdpSession sdp;
            const bool ok = ParseExact(sdp, text.substr(0, n));
            // A cut in the middle of a line may be refused, for example an m= line with no format
            // yet. Either way, the prefix never reports more media sections than the whole body.
            ASSERT_LE(sdp.m_media.size(), whole.m_media.size());
            // A cut just after '\n' leaves whole lines only, so it must parse and must find
            // exactly the m= lines that the prefix contains.
            if (n > 0 && text[n - 1] == '\n') {
                ASSERT_TRUE(ok) << c.name << " cut at " << n;
                ASSERT_EQ(sdp.m_media.size(), MediaLines(text.substr(0, n)));
            }
        }
    }
}

}  // namespace
