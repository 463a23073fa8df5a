// The request side of the standard RTSP profile (RFC 2326) on one control
// connection: composes each request with its CSeq, the session once there is
// one, the credentials once the server asked for them (RFC 2617, Basic or
// Digest) and the user agent, sends it, and returns its answer. Requests and
// answers have the profile's own limits: headers up to 8 KiB, a request or
// an answer with its body up to 16 KiB.
#ifndef SC_STD_RTSP_CLIENT_H
#define SC_STD_RTSP_CLIENT_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Export.h"
#include "rtsp/StdConnection.h"
#include "rtspmsg/RtspAuth.h"
#include "rtspmsg/RtspMsg.h"

class SC_EXPORT CStdRtspClient {
public:
    static constexpr size_t kMaxHeaders = 8192;
    static constexpr size_t kMaxRequest = 16384;
    static constexpr int kAnswerWaitMs = 8000;
    // Extra header lines of a request: name and value.
    using header_list = std::vector<std::pair<const char*, std::string>>;

    // `user` empty: no credentials to answer a 401 with.
    CStdRtspClient(std::shared_ptr<CStdConnection> connection, const std::string& user, const std::string& password);
    CStdRtspClient(const CStdRtspClient&) = delete;
    CStdRtspClient& operator=(const CStdRtspClient&) = delete;

    // One exchange; a 401 is answered with the credentials (again after a
    // stale Digest nonce) by the same request under a new CSeq. The answer,
    // or null when the request cannot be composed or no answer came.
    std::unique_ptr<CRtspMsg> Request(rtsp_method method, const std::string& url, const header_list& headers = {},
                                      const std::string& body = std::string());

    // The status code of an answer; -1 for none.
    static int Status(const CRtspMsg* answer);

    // Keeps the session identifier and its timeout from an answer's
    // "Session" header (the first one only; later ones name the same).
    void TakeSession(const CRtspMsg& answer);
    const std::string& SessionId() const { return m_session; }
    // The timeout the server gave, in seconds; 0 when it gave none.
    unsigned int TimeoutSeconds() const { return m_timeout; }
    uint32_t NextCSeq() const { return m_nextCSeq; }

private:
    // The request text; empty when a text holds a line break or a limit is passed.
    std::string Compose(rtsp_method method, const std::string& url, const header_list& headers,
                        const std::string& body, uint32_t cseq);
    std::unique_ptr<CRtspMsg> Send(rtsp_method method, const std::string& url, const header_list& headers,
                                   const std::string& body);

    std::shared_ptr<CStdConnection> m_connection;
    CRtspAuth m_auth;
    uint32_t m_nextCSeq = 1;
    std::string m_session;
    unsigned int m_timeout = 0;
};

#endif
