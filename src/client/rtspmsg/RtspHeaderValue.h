// One ','-separated part of a header: a list of owned parameters.
#ifndef SC_RTSPMSG_RTSPHEADERVALUE_H
#define SC_RTSPMSG_RTSPHEADERVALUE_H

#include <memory>
#include <string>
#include <vector>

#include "Export.h"
#include "rtspmsg/RtspParameter.h"

class SC_EXPORT CRtspHeaderValue {
public:
    CRtspHeaderValue() = default;
    explicit CRtspHeaderValue(const char* name);
    explicit CRtspHeaderValue(const std::string& name);
    CRtspHeaderValue(const char* name, const char* value);
    CRtspHeaderValue(const std::string& name, const std::string& value);
    virtual ~CRtspHeaderValue();
    CRtspHeaderValue(const CRtspHeaderValue&) = delete;
    CRtspHeaderValue& operator=(const CRtspHeaderValue&) = delete;

    void AddParameter(const char* name);
    void AddParameter(const std::string& name);
    void AddParameter(const char* name, const char* value);
    void AddParameter(const std::string& name, const std::string& value);
    // Takes ownership of p (ignored when null).
    void AddParameter(CRtspParameter* p);

    // First parameter named exactly `name`; null when none.
    CRtspParameter* GetParameter(const char* name) const;

    // A plain value, whatever this object's class, with copies of all parameters.
    CRtspHeaderValue* clone() const;
    void Clear();

    // Appends the parameters joined by ';' (nothing when there are none).
    virtual void as_string(std::string& out);

    std::vector<std::unique_ptr<CRtspParameter>> m_params;
};

#endif
