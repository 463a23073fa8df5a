/*
 * Builds, authenticates and sends requests on a shared CStdConnection. Request sends once through
 * Send and, while the answer is a 401 whose challenges the authenticator accepts, sends the same
 * request again. Send takes a fresh CSeq for each try, composes the text and waits up to
 * kAnswerWaitMs for the matching answer. Compose adds the CSeq, the Session once TakeSession has
 * stored one, Authorization once the authenticator is active, and the User-Agent, and yields an
 * empty text when a value holds a line break or a size limit is passed.
 */
#include "rtsp/StdRtspClient.h"

#include <cstdlib>
#include <exception>

#include "Log.h"
#include "rtspmsg/DecimalText.h"
#include "rtspmsg/HeaderText.h"
#include "rtspmsg/LineText.h"
#include "rtspmsg/TextView.h"
#include "rtspmsg/RtspRequest.h"
#include "rtspmsg/RtspResponse.h"

namespace {

const char kUserAgent[] = "Zorplayer";
const int kUnauthorized = 401;
// A refused nonce is answered again once; a server that keeps asking fails.
const int kAuthAttempts = 2;

}  // namespace

CStdRtspClient::CStdRtspClient(std::shared_ptr<CStdConnection> connection, const std::string& user,
                               const std::string& password)
    : m_connection(std::move(connection)), m_auth(user, password)
{
}

int CStdRtspClient::Status(const CRtspMsg* answer)
{
    const CRtspResponse* r = dynamic_cast<const CRtspResponse*>(answer);
    // No answer, a message that is not a response, or a response without a code all give -1; atoi
    // turns a non-numeric code into 0.
    return r != nullptr && r->Code() != nullptr ? atoi(r->Code()) : -1;
}

std::unique_ptr<CRtspMsg> CStdRtspClient::Request(rtsp_method method, const std::string& url,
                                                  const header_list& headers, const std::string& body)
{
    std::unique_ptr<CRtspMsg> answer = Send(method, url, headers, body);
    // With two attempts a request goes out at most three times, the first send and two resends,
    // each under its own CSeq; a 401 still standing after that is returned as it is.
    for (int attempt = 0; attempt < kAuthAttempts && Status(answer.get()) == kUnauthorized; ++attempt) {
        if (!m_auth.TakeChallenges(*answer)) {
            CLog::Printf(CLog::kError, "kqv--------client CStdRtspClient %s not authorised\n", GetRtspMethod(method));
            break;
        }
        answer = Send(method, url, headers, body);
    }
    return answer;
}

std::unique_ptr<CRtspMsg> CStdRtspClient::Send(rtsp_method method, const std::string& url, const header_list& headers,
                                               const std::string& body)
{
    // The CSeq is used up even when composing fails, so numbers may skip but never repeat on the
    // connection.
    const uint32_t cseq = m_nextCSeq++;
    std::string text;
    try {
        text = Compose(method, url, headers, body, cseq);
    } catch (const std::exception&) {
        text.clear();
    }
    if (text.empty()) {
        CLog::Printf(CLog::kError, "kqv--------client CStdRtspClient %s request not built\n", GetRtspMethod(method));
        return nullptr;
    }
    const auto deadline = CStdConnection::Clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
    std::unique_ptr<CRtspMsg> answer = m_connection->Request(text, cseq, deadline);
    if (!answer)
        CLog::Printf(CLog::kError, "kqv--------client CStdRtspClient %s got no answer\n", GetRtspMethod(method));
    else if (Status(answer.get()) != 200 && Status(answer.get()) != kUnauthorized)
        CLog::Printf(CLog::kError, "kqv--------client CStdRtspClient %s answered %d\n", GetRtspMethod(method),
                     Status(answer.get()));
    return answer;
}

std::string CStdRtspClient::Compose(rtsp_method method, const std::string& url, const header_list& headers,
                                    const std::string& body, uint32_t cseq)
{
    CRtspRequest request;
    request.m_method = method;
    request.m_uri = url;
    request.AddHeader("CSeq", static_cast<unsigned long>(cseq));
    if (!m_session.empty())
        request.AddHeader("Session", m_session);
    // The URL, the session and every extra value are checked; a line break anywhere voids the
    // whole request below, though the headers are still added first.
    bool fits = rtspmsg::FitsOneLine(url) && rtspmsg::FitsOneLine(m_session);
    for (const auto& h : headers) {
        fits = fits && rtspmsg::FitsOneLine(h.second);
        request.AddHeader(h.first, h.second.c_str());
    }
    if (m_auth.Active())
        request.AddHeader("Authorization", m_auth.Authorization(GetRtspMethod(method), url));
    request.AddHeader("User-Agent", kUserAgent);
    if (!body.empty())
        request.AddHeader("Content-Length", static_cast<unsigned long>(body.size()));
    std::string text;
    request.as_string(text);
    // kMaxHeaders bounds the head alone and kMaxRequest the head with its body: a 9000-byte head
    // fails on its own, while a 6000-byte head with an 11000-byte body fails on the total.
    if (!fits || text.size() > kMaxHeaders || text.size() + body.size() > kMaxRequest)
        return std::string();
    return text + body;
}

void CStdRtspClient::TakeSession(const CRtspMsg& answer)
{
    std::string value;
    // Once m_session is set, later answers never change it.
    if (!m_session.empty() || !rtspmsg::HeaderText(answer, "Session", value))
        return;
    std::string_view rest(value);
    // The identifier is the text before the first ';', trimmed of blanks: "abc123;timeout=60"
    // gives "abc123".
    m_session = std::string(rtspmsg::TrimBlanks(rest.substr(0, rest.find(';'))));
    // Parameters after the identifier: ";timeout=N" is the one kept.
    for (auto at = rest.find(';'); at != std::string_view::npos; at = rest.find(';')) {
        rest.remove_prefix(at + 1);
        const std::string_view param = rtspmsg::TrimBlanks(rest.substr(0, rest.find(';')));
        uint32_t seconds = 0;
        // Only a case-insensitive "timeout=" followed by a decimal that ParseDecimal accepts
        // within 24 * 3600 is kept: "timeout=60" gives 60, while a value it rejects leaves
        // m_timeout as it was.
        if (param.size() > 8 && rtspmsg::EqualNoCase(param.substr(0, 8), "timeout=") &&
            rtspmsg::ParseDecimal(param.substr(8), 24 * 3600, seconds))
            m_timeout = seconds;
    }
}
