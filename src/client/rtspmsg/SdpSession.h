// A session description (SDP) as a DESCRIBE answer carries it: the session
// part and its media sections, parsed with bounds.
#ifndef SC_RTSPMSG_SDPSESSION_H
#define SC_RTSPMSG_SDPSESSION_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "rtspmsg/SdpMedia.h"
#include "rtspmsg/SdpSection.h"

class CSdpSession {
public:
    static constexpr size_t kMaxText = 16384;
    static constexpr size_t kMaxMedia = 16;

    // Parses a whole description. False, leaving the object empty, when the
    // text is longer than kMaxText, holds a control byte other than a tab
    // inside a line, does not start with "v=0", has a line that is not
    // "<letter>=...", a malformed "m=", "a=rtpmap" or "a=fmtp", or more
    // media sections or attributes than the bounds allow.
    bool Parse(const char* text, size_t len);
    void Clear();

    // First media section of a type ("video", "audio"); null when none.
    const CSdpMedia* FirstMedia(const char* type) const;
    const CSdpMedia* FirstVideo() const { return FirstMedia("video"); }
    const CSdpMedia* FirstAudio() const { return FirstMedia("audio"); }

    // The URL for requests on the whole presentation: the session-level
    // "a=control" resolved against `base` (the base itself without one).
    std::string AggregateUrl(const std::string& base) const;

    std::string m_name;      // "s=" line
    CSdpSection m_session;   // session-level attributes
    std::vector<CSdpMedia> m_media;

private:
    bool ParseLine(std::string_view line);
    CSdpSection& CurrentSection();
    bool m_started = false;  // the "v=0" line was seen
};

#endif
