// One answer of the server before it goes on the wire: status, header lines
// and body, rendered with the scripted extras (headers, padding).
#ifndef TESTSRV_ANSWER_H
#define TESTSRV_ANSWER_H

#include <cstddef>
#include <string>

namespace testsrv {

struct Answer {
    int status = 200;
    std::string reason;   // empty: the standard phrase of the status
    std::string headers;  // header lines, each ending "\r\n" (no Content-Length)
    std::string body;

    // Adds "name: value\r\n".
    void Add(const std::string& name, const std::string& value) { headers += name + ": " + value + "\r\n"; }
    // Status line, headers, extra header lines, a filler header that grows the
    // text to at least padTo bytes, Content-Length when there is a body, the
    // empty line and the body.
    std::string Render(const std::string& extraHeaders, std::size_t padTo) const;
};

// The standard reason phrase of an RTSP status code, "Unknown" if none.
const char* ReasonPhrase(int status);

}  // namespace testsrv

#endif
