// Arbitrary bytes as an SDP body: a description either parses within its
// bounds or is refused and left empty; every accessor is walked, and no
// control byte reaches a resolved control URL.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rtspmsg/SdpSession.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

void CheckUrl(const std::string& url)
{
    for (char c : url)
        Check(static_cast<unsigned char>(c) >= 0x20 || c == '\t');
}

void Walk(const CSdpSection& section)
{
    Check(section.m_attributes.size() <= CSdpSection::kMaxAttributes);
    uint32_t start = 0;
    uint32_t end = 0;
    section.NptRange(start, end);
    section.Attribute("control");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size heap copy, so that any read past the end is reported.
    std::vector<char> text(data, data + size);
    CSdpSession sdp;
    if (!sdp.Parse(text.data(), text.size())) {
        Check(sdp.m_media.empty() && sdp.m_session.m_attributes.empty() && sdp.m_name.empty());
        return 0;
    }
    Check(size <= CSdpSession::kMaxText && sdp.m_media.size() <= CSdpSession::kMaxMedia);
    const std::string base = "rtsp://127.0.0.1:8554/x/";
    Walk(sdp.m_session);
    CheckUrl(sdp.AggregateUrl(base));
    for (const CSdpMedia& m : sdp.m_media) {
        Walk(m);
        Check(m.m_formats.size() <= CSdpMedia::kMaxFormats);
        for (const sdp_format& f : m.m_formats)
            Check(f.payloadType >= 0 && f.payloadType <= 127 && m.Format(f.payloadType) != nullptr);
        std::string value;
        m.FmtpParameter("sprop-parameter-sets", value);
        CheckUrl(m.ControlUrl(base));
    }
    Check(sdp.FirstVideo() == nullptr || sdp.FirstVideo()->m_type.size() == 5);
    Check(sdp.FirstAudio() == nullptr || sdp.FirstAudio()->m_type.size() == 5);
    return 0;
}
