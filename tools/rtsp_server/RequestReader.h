// Takes whole RTSP requests off a stream of received bytes. Bounded: a header
// block over kMaxHeader bytes or a body over kMaxBody bytes is malformed.
#ifndef TESTSRV_REQUEST_READER_H
#define TESTSRV_REQUEST_READER_H

#include <cstddef>
#include <string>

#include "RtspTestServer.h"

namespace testsrv {

class RequestReader {
public:
    enum class Result { Complete, NeedMore, Malformed };
    static constexpr std::size_t kMaxHeader = 16 * 1024;
    static constexpr std::size_t kMaxBody = 64 * 1024;

    void Append(const char* data, std::size_t len) { m_buf.append(data, len); }
    // Complete: `out` holds the first request (method, uri, text) and its bytes
    // leave the buffer. NeedMore and Malformed leave `out` and the buffer alone.
    Result Next(Request& out);
    // The bytes received and not yet taken as a request.
    const std::string& Pending() const { return m_buf; }

private:
    std::string m_buf;
};

}  // namespace testsrv

#endif
