// The attributes of one SDP section (the session part or one media part):
// "a=control" and "a=range" picked out, every attribute kept in order.
#ifndef SC_RTSPMSG_SDPSECTION_H
#define SC_RTSPMSG_SDPSECTION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One "a=" line: "name" or "name:value".
struct sdp_attribute {
    std::string name;
    std::string value;
};

class CSdpSection {
public:
    static constexpr size_t kMaxAttributes = 64;

    CSdpSection() = default;
    virtual ~CSdpSection();

    // Takes the text after "a="; false when it is malformed or the section
    // already holds kMaxAttributes attributes.
    bool AddAttributeLine(std::string_view text);

    // Value of the first attribute called `name`; null when none.
    const std::string* Attribute(const char* name) const;

    // The "npt=" range in milliseconds: a missing end, or a start of "now",
    // gives kNoTime. False, outputs untouched, without an "npt=" range.
    static constexpr uint32_t kNoTime = 0xFFFFFFFFu;
    bool NptRange(uint32_t& startMs, uint32_t& endMs) const;

    std::string m_control;  // first "a=control" value, as written
    std::string m_range;    // first "a=range" value, as written
    std::vector<sdp_attribute> m_attributes;

protected:
    // Lets a derived section act on an attribute already stored; false
    // refuses the whole description.
    virtual bool TakeAttribute(const sdp_attribute& a);
};

#endif
