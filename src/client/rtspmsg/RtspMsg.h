// One RTSP message, request or response: owned headers and an owned body.
#ifndef SC_RTSPMSG_RTSPMSG_H
#define SC_RTSPMSG_RTSPMSG_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Export.h"
#include "rtspmsg/RtspHeader.h"
#include "rtspmsg/RtspTables.h"

class SC_EXPORT CRtspMsg {
public:
    CRtspMsg() = default;
    virtual ~CRtspMsg();
    CRtspMsg(const CRtspMsg&) = delete;
    CRtspMsg& operator=(const CRtspMsg&) = delete;

    // Appends a header with one value made from `value`; an existing header
    // of the same name stays, so names may repeat.
    void AddHeader(const char* name, const char* value);
    void AddHeader(const std::string& name, const std::string& value);
    void AddHeader(const char* name, int value);            // "%d"
    void AddHeader(const char* name, unsigned long value);  // "%lu"
    // Takes ownership of h (ignored when null).
    void AddHeader(CRtspHeader* h);

    // First header named exactly `name` (case-sensitive); null when none.
    CRtspHeader* GetHeader(const char* name) const;
    // Appends the first value's rendering of header `name` to `out`; false,
    // with `out` untouched, when the header or its value is missing.
    bool GetHeaderValue(const char* name, std::string& out) const;
    // The same value read as a base-10 number (0 when no digit starts it,
    // clamped to the int range); `out` untouched on failure.
    bool GetHeaderValue(const char* name, int& out) const;

    // Walk over the headers with the shared cursor (rendering resets it).
    CRtspHeader* GetFirstHeader();
    CRtspHeader* GetNextHeader();

    // Replaces the body with a copy of `size` bytes of `data`; no body when
    // size <= 0, data is null or the copy cannot be allocated.
    void Content(const char* data, int size);
    void Clear();

    // Appends the wire text; the base class appends nothing.
    virtual void as_string(std::string& out);
    // Writes the wire text (no NUL) into buf and returns its length; -1 when
    // it cannot be rendered or does not fit in `size` bytes (nothing written).
    virtual int as_binary(char* buf, int size);

    std::vector<std::unique_ptr<CRtspHeader>> m_headers;
    size_t m_cursor = 0;  // index into m_headers of the next GetNextHeader
    int32_t m_major = 1;
    int32_t m_minor = 0;
    uint32_t m_cseq = 0;
    rtsp_method m_method = RTSP_METHOD_NONE;
    char* m_content = nullptr;  // owned, not NUL-terminated
    int32_t m_contentLength = 0;

protected:
    // as_string / as_binary for a message whose first line `firstLine`
    // makes (empty when it cannot be rendered); `failure` is printed when
    // memory runs out.
    void RenderString(const std::function<std::string()>& firstLine, std::string& out, const char* failure);
    int RenderBinary(const std::function<std::string()>& firstLine, char* buf, int size, const char* failure);

private:
    // Full text: first line, headers, blank line and body. Returns false,
    // appending nothing, when there is no first line.
    bool RenderWith(const std::string& firstLine, std::string& out);
};

#endif
