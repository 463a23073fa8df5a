// One media section of an SDP description ("m=" and its attributes), with
// the payload formats it offers.
#ifndef SC_RTSPMSG_SDPMEDIA_H
#define SC_RTSPMSG_SDPMEDIA_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rtspmsg/SdpSection.h"

// One RTP payload format: the "a=rtpmap" mapping (or the static one of the
// payload type) and the "a=fmtp" parameter text.
struct sdp_format {
    int payloadType = 0;
    std::string encoding;    // "H264", "JPEG", "PCMU"...
    uint32_t clockRate = 0;  // 0 when neither mapped nor static
    uint32_t channels = 0;   // 0 when not given
    std::string fmtp;        // parameters after the payload type, as written
    bool mapped = false;     // an "a=rtpmap" line was seen
};

class CSdpMedia : public CSdpSection {
public:
    static constexpr size_t kMaxFormats = 32;

    // Takes the text after "m=": "<media> <port>[/<count>] <proto> <fmt>...".
    // RTP profiles need payload types 0..127; the formats of other
    // profiles are not kept. False when malformed.
    bool ParseMediaLine(std::string_view text);

    // The format of a payload type; null when the section does not offer it.
    const sdp_format* Format(int payloadType) const;
    // The first format offered, which a SETUP without choice gets; null when none.
    const sdp_format* FirstFormat() const;
    // One "name=value" of the first format's fmtp text (name compared
    // without regard to case); false, `out` untouched, when absent.
    bool FmtpParameter(const char* name, std::string& out) const;

    // The media's control URL resolved against the presentation's base.
    std::string ControlUrl(const std::string& base) const;

    std::string m_type;   // "video", "audio", "application"...
    uint16_t m_port = 0;
    std::string m_proto;  // "RTP/AVP"...
    std::vector<sdp_format> m_formats;

protected:
    bool TakeAttribute(const sdp_attribute& a) override;

private:
    bool AddFormat(std::string_view text);
    bool TakeRtpmap(const std::string& value);
    bool TakeFmtp(const std::string& value);
    sdp_format* FindFormat(int payloadType);
};

#endif
