// One header line: its name as written and a list of owned values.
#ifndef SC_RTSPMSG_RTSPHEADER_H
#define SC_RTSPMSG_RTSPHEADER_H

#include <memory>
#include <string>
#include <vector>

#include "Export.h"
#include "rtspmsg/RtspHeaderValue.h"

class SC_EXPORT CRtspHeader {
public:
    CRtspHeader() = default;
    explicit CRtspHeader(const char* name);
    explicit CRtspHeader(const std::string& name);
    virtual ~CRtspHeader();
    CRtspHeader(const CRtspHeader&) = delete;
    CRtspHeader& operator=(const CRtspHeader&) = delete;

    // A value holding one parameter named by the whole text; it renders back
    // to exactly `text`.
    CRtspHeaderValue* AddHeaderValue(const char* text);
    CRtspHeaderValue* AddHeaderValue(const std::string& text);
    // Takes ownership of v (ignored when null).
    void AddHeaderValue(CRtspHeaderValue* v);

    // First value; null when there is none.
    CRtspHeaderValue* GetHeaderValue() const;
    // First value whose rendering equals `text` exactly; null when none.
    CRtspHeaderValue* GetHeaderValue(const char* text) const;

    // A plain header with the same name whose every value is one parameter
    // holding the source value's parameter text ("npt=" prefixed for "Range").
    CRtspHeader* clone() const;
    void Clear();

    // Appends the values joined by ',' and "\r\n"; the message writes the name.
    virtual void as_string(std::string& out);

    std::string m_name;
    std::vector<std::unique_ptr<CRtspHeaderValue>> m_values;
};

#endif
