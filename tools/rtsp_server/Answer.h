// One answer of the server before it goes on the wire: status, header lines
// and body, rendered with the scripted changes (extra, replaced and dropped
// headers, padding).
#ifndef TESTSRV_ANSWER_H
#define TESTSRV_ANSWER_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace testsrv {

struct Reply;

struct Answer {
    int status = 200;
    std::string reason;  // empty: the standard phrase of the status
    std::vector<std::pair<std::string, std::string>> headers;  // in order; no Content-Length
    std::string body;

    void Add(const std::string& name, const std::string& value) { headers.emplace_back(name, value); }
    void Prepend(const std::string& name, const std::string& value) { headers.insert(headers.begin(), {name, value}); }
    // Status line; the headers, less the reply's dropped ones, each replaced by
    // an extra line of the same name; the other extra lines; a filler header up
    // to the reply's padTo bytes; Content-Length when there is a body; the
    // empty line and the body.
    std::string Render(const Reply& reply) const;
};

// The standard reason phrase of an RTSP status code, "Unknown" if none.
const char* ReasonPhrase(int status);

}  // namespace testsrv

#endif
