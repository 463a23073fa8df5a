/*
 * Parses RTSP requests and responses from a receive buffer in stages. ScanHeaderBlock splits the
 * header block into line tokens held in `tokens`. The first token picks response parsing when it
 * starts with "RTSP/", and request parsing otherwise. AddHeaderLines turns each later line into a
 * CRtspHeader, and TakeBody copies a Content-Length body. Header values are split according to the
 * header name: Range becomes a time-range value, a few names are kept whole, RTP-Info goes by its
 * url= entries, and all others become ','-separated values of ';'-separated parameters. Every scan
 * clears `tokens`, so ParseRequest and ParseResponse work on the latest scan.
 */
#include "rtspmsg/RtspMsgParser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "Log.h"
#include "rtspmsg/MimeScanner.h"
#include "rtspmsg/MimeStream.h"
#include "rtspmsg/NPTime.h"
#include "rtspmsg/RtspRangeValue.h"
#include "rtspmsg/SMPTETimeCode.h"
#include "rtspmsg/RtspRequest.h"
#include "rtspmsg/RtspResponse.h"

namespace {

bool IsLeadingBlank(char c)
{
    // These bytes before the first line, such as a CRLF left after an earlier message, are skipped
    // before scanning.
    return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

bool StartsWith(const char* text, int n, const char* prefix)
{
    const size_t k = strlen(prefix);
    // A negative n or one shorter than the prefix gives false, so memcmp never reads past n bytes.
    return n >= 0 && static_cast<size_t>(n) >= k && memcmp(text, prefix, k) == 0;
}

// Headers whose value is kept whole, as one parameter, because it may hold
// ';' or ',' of its own.
bool KeepsValueWhole(const std::string& name)
{
    // The comparison is case-sensitive, so "Content-Base" is not in this list.
    static const char* const kNames[] = {"WWW-Authenticate", "Authenticate", "Authorization", "Location", "Content-base"};
    for (const char* n : kNames) {
        if (name == n)
            return true;
    }
    return false;
}

// strncmp(unit, literal, min(len, strlen(literal) + 1)) == 0 for a unit
// without NUL bytes: the unit is a leading part of the literal.
bool UnitMatches(const CMimeToken& unit, const char* literal)
{
    const size_t k = strlen(literal);
    // The unit "np" matches "npt", but "nptx" (4 bytes against 3) does not. An empty unit matches
    // any literal, so it takes the first branch that is tested.
    return static_cast<size_t>(unit.length) <= k && memcmp(unit.value, literal, static_cast<size_t>(unit.length)) == 0;
}

// Number of the first decimal digits of [text, text + n), at most 7, as
// strtol reads them.
int ShortNumber(const char* text, int n)
{
    char digits[8] = {};
    // The zero-filled array ends the copied digits. "12345678" yields 1234567, and "1a" yields 1.
    memcpy(digits, text, static_cast<size_t>(n < 7 ? n : 7));
    return static_cast<int>(strtol(digits, nullptr, 10));
}

unsigned long NptMsec(const CMimeToken& t)
{
    // An empty side, such as the end in "npt=10-", is stored as kNoTime.
    if (t.empty())
        return CRtspRangeValue::kNoTime;
    return static_cast<uint32_t>(NPTime(t.value, t.length).to_msec());
}

unsigned long SmpteMsec(const CMimeToken& t)
{
    if (t.empty())
        return CRtspRangeValue::kNoTime;
    return SMPTETimeCode(t.value, t.length).msec;
}

}  // namespace

CRtspMsgParser::CRtspMsgParser() = default;

CRtspMsgParser::~CRtspMsgParser() = default;

CRtspMsg* CRtspMsgParser::parse(char* buf, int& len)
{
    tokens.clear();
    bool complete = false;
    // headerLen counts the skipped leading blanks as well as the header block.
    const int headerLen = (buf != nullptr && len > 0) ? ScanHeaderBlock(buf, len, complete) : 0;
    // Nothing is acted upon before the empty line ending the header block.
    if (!complete || tokens.empty()) {
        len = 0;
        return nullptr;
    }
    // A first line without a value pointer cannot be classified, so the bytes are refused.
    if (tokens[0].value == nullptr) {
        CLog::Line(CLog::kError, "kqv--------CRtspMsgParser parse token.value is null!");
        len = 0;
        return nullptr;
    }
    const bool response = StartsWith(tokens[0].value, tokens[0].length, "RTSP/");
    std::unique_ptr<CRtspMsg> msg(response ? ParseResponse() : ParseRequest());
    // A bad first line, a negative length or a body not yet complete discards the parsed message.
    if (!msg || !TakeBody(*msg, buf, headerLen, len)) {
        len = 0;
        return nullptr;
    }
    return msg.release();
}

// The body follows the header block when "Content-Length" is present. A
// negative length is malformed; a body not yet fully held is not taken.
bool CRtspMsgParser::TakeBody(CRtspMsg& msg, char* buf, int headerLen, int& len)
{
    int contentLength = 0;
    if (!msg.GetHeaderValue("Content-Length", contentLength)) {
        // Without Content-Length the message ends with its header block.
        len = headerLen;
        return true;
    }
    // With headerLen 60 and len 100, a length of 50 exceeds the 40 bytes held and fails. A length
    // of 40 takes bytes 60 to 99.
    if (contentLength < 0 || contentLength > len - headerLen)
        return false;
    msg.Content(buf + headerLen, contentLength);
    // Bytes after this point belong to the next message.
    len = headerLen + contentLength;
    return true;
}

int CRtspMsgParser::ScanHeaders(char* buf, int len)
{
    tokens.clear();
    bool complete = false;
    // The completeness flag is dropped, so a caller cannot tell a finished block from a partial
    // one except by the returned length.
    return (buf != nullptr && len > 0) ? ScanHeaderBlock(buf, len, complete) : 0;
}

int CRtspMsgParser::ScanHeaderBlock(char* buf, int len, bool& complete)
{
    int skipped = 0;
    while (skipped < len && IsLeadingBlank(buf[skipped]))
        ++skipped;
    CMimeStream stream(buf + skipped, len - skipped);
    CMimeScanner scanner(stream);
    // Starting from kEnd keeps an empty first line from ending the block.
    signed char previous = CMimeToken::kEnd;
    for (;;) {
        const CMimeToken t = scanner.next_token("\n");
        // An empty line end right after another line end is the blank line. The stream offset plus
        // the skipped bytes gives its end within buf.
        if (t.type == CMimeToken::kLineEnd && previous == CMimeToken::kLineEnd && t.empty()) {
            complete = true;
            return skipped + stream.pos;
        }
        // tokens[0] is the first line and later entries are header lines. A final kEnd token is
        // stored too, but then the block is incomplete and is not parsed.
        tokens.push_back(t);
        if (t.type == CMimeToken::kEnd)
            return skipped;
        previous = t.type;
    }
}

CRtspMsg* CRtspMsgParser::AddHeaderLines(CRtspMsg* msg)
{
    if (msg == nullptr)
        return nullptr;
    // Index 0 is the first line. Lines with an empty name give null, which AddHeader ignores.
    for (size_t i = 1; i < tokens.size(); ++i)
        msg->AddHeader(ParseHeader(tokens[i].value, tokens[i].length));
    int cseq = 0;
    // A missing CSeq leaves m_cseq at 0.
    msg->GetHeaderValue("CSeq", cseq);
    msg->m_cseq = static_cast<uint32_t>(cseq);
    return msg;
}

CRtspMsg* CRtspMsgParser::ParseRequest()
{
    return tokens.empty() ? nullptr : AddHeaderLines(ParseRequestLine(tokens[0].value, tokens[0].length));
}

CRtspMsg* CRtspMsgParser::ParseResponse()
{
    return tokens.empty() ? nullptr : AddHeaderLines(ParseResponseLine(tokens[0].value, tokens[0].length));
}

CRtspResponse* CRtspMsgParser::ParseResponseLine(char* line, int n)
{
    auto response = std::make_unique<CRtspResponse>(RTSP_STATUS_NONE);
    response->m_method = RTSP_RESPONSE;
    CMimeStream stream(line, n);
    CMimeScanner scanner(stream);

    CMimeToken t = scanner.next_token(nullptr);
    if (t.value == nullptr) {
        CLog::Line(CLog::kError, "kqv--------CRtspMsgParser ParseResponseLine token.value is null1!");
        return nullptr;
    }
    if (!ParseProtocolVersion(t.value, t.length, response->m_major, response->m_minor))
        response->m_major = response->m_minor = 0;

    t = scanner.next_token(nullptr);
    if (t.value == nullptr) {
        CLog::Line(CLog::kError, "kqv--------CRtspMsgParser ParseResponseLine token.value is null2!");
        return nullptr;
    }
    response->m_status = static_cast<status_code_index>(ConvertRtspStatus2Index(t.text().c_str()));

    // The reason phrase is only required to be present; its text is not stored.
    t = scanner.next_token("\n");
    if (t.value == nullptr) {
        CLog::Line(CLog::kError, "kqv--------CRtspMsgParser ParseResponseLine token.value is null3!");
        return nullptr;
    }
    return response.release();
}

CRtspRequest* CRtspMsgParser::ParseRequestLine(char* line, int n)
{
    auto request = std::make_unique<CRtspRequest>();
    CMimeStream stream(line, n);
    CMimeScanner scanner(stream);
    const char* const end = line + n;

    CMimeToken t = scanner.next_token(nullptr);
    if (t.value == nullptr) {
        CLog::Line(CLog::kError, "kqv--------CRtspMsgParser ParseRequestLine token.value is null1!");
        return nullptr;
    }
    request->m_method = static_cast<rtsp_method>(GetRtspMethod(t.text().c_str()));

    // The URI may hold single spaces: it ends at the space before "RTSP".
    const char* uri = nullptr;
    for (;;) {
        t = scanner.next_token(" ");
        if (uri == nullptr)
            uri = t.value;
        const char* after = t.value != nullptr ? t.value + t.length : end;
        // Fewer than 5 bytes after a token cannot hold a space plus "RTSP", so the line is
        // refused.
        if (t.value == nullptr || end - after < 5) {
            CLog::Line(CLog::kError, "kqv--------CRtspMsgParser ParseRequestLine token.value is null2!");
            return nullptr;
        }
        if (memcmp(after + 1, "RTSP", 4) == 0) {
            request->m_uri.assign(uri, static_cast<size_t>(after - uri));
            break;
        }
    }

    t = scanner.next_token(nullptr);
    if (t.value == nullptr) {
        CLog::Line(CLog::kError, "kqv--------CRtspMsgParser ParseRequestLine token.value is null3!");
        return nullptr;
    }
    if (!ParseProtocolVersion(t.value, t.length, request->m_major, request->m_minor))
        request->m_major = request->m_minor = 0;
    return request.release();
}

bool CRtspMsgParser::ParseProtocolVersion(char* text, int n, int& major, int& minor)
{
    // "RTSP/1.0" has its dot at offset 6, giving major 1 and minor 0. "RTSP/.0" has no major
    // digits and fails.
    if (text == nullptr || n < 5 || !StartsWith(text, n, "RTSP/"))
        return false;
    const void* dotFound = memchr(text, '.', static_cast<size_t>(n));
    if (dotFound == nullptr)
        return false;
    const int dot = static_cast<int>(static_cast<const char*>(dotFound) - text);
    if (dot <= 5)
        return false;
    major = ShortNumber(text + 5, dot - 5);
    minor = ShortNumber(text + dot + 1, n - dot - 1);
    return true;
}

CRtspHeader* CRtspMsgParser::ParseHeader(char* line, int n)
{
    CMimeStream stream(line, n);
    CMimeScanner scanner(stream);
    // The name is the text before the first ':'.
    const CMimeToken name = scanner.next_token(":");
    if (name.value == nullptr) {
        CLog::Line(CLog::kError, "kqv--------CRtspMsgParser ParseHeader token.value is null!");
        return nullptr;
    }
    // An empty name yields null without a log line; the caller skips it.
    if (name.empty())
        return nullptr;
    std::unique_ptr<CRtspHeader> h(new (std::nothrow) CRtspHeader(name.text()));
    if (!h) {
        CLog::Line(CLog::kError, "kqv--------CRtspMsgParser ParseHeader new pHeader failed!");
        return nullptr;
    }
    const CMimeToken value = scanner.next_token("\n");
    if (value.value == nullptr) {
        CLog::Line(CLog::kError, "kqv--------CRtspMsgParser ParseHeader token.value is null!");
        return nullptr;
    }
    // Routing by name is case-sensitive, so "range" takes the default split.
    if (h->m_name == "Range")
        ParseRangeValue(value.value, value.length, h.get());
    else if (KeepsValueWhole(h->m_name))
        h->AddHeaderValue(value.text());
    else if (h->m_name == "RTP-Info")
        ParseRTPInfoHeaderValues(value.value, value.length, h.get());
    else
        DefaultParseHeaderValues(value.value, value.length, h.get());
    return h.release();
}

void CRtspMsgParser::DefaultParseHeaderValues(char* text, int n, CRtspHeader* h)
{
    CMimeStream stream(text, n);
    CMimeScanner scanner(stream);
    CMimeToken t = scanner.next_token(",");
    if (t.value == nullptr) {
        CLog::Line(CLog::kError, "kqv--------CRtspMsgParser DefaultParseHeaderValues token.value is null3!");
        return;
    }
    // An empty element ends the list.
    while (!t.empty()) {
        ParseHeaderValue(t.value, t.length, h);
        // An element ended by a line end or by the end of input is the last one.
        if (t.type == CMimeToken::kLineEnd || t.type == CMimeToken::kEnd)
            break;
        t = scanner.next_token(",");
    }
}

void CRtspMsgParser::ParseHeaderValue(char* text, int n, CRtspHeader* h)
{
    CMimeStream stream(text, n);
    CMimeScanner scanner(stream);
    // "RTP/AVP;unicast;client_port=5000-5001" gives the parameters RTP/AVP, unicast and
    // client_port with the value "5000-5001".
    CMimeToken t = scanner.next_token(";=");
    if (t.value == nullptr) {
        CLog::Line(CLog::kError, "kqv--------CRtspMsgParser ParseHeaderValue token.value is null3!");
        return;
    }
    // An empty first element adds no value at all.
    if (t.empty())
        return;
    auto value = std::make_unique<CRtspHeaderValue>();
    // An empty parameter ends the value.
    while (!t.empty()) {
        if (t.type == '=')
            value->AddParameter(t.text(), scanner.next_token(";").text());
        else
            value->AddParameter(t.text());
        t = scanner.next_token("=;");
    }
    h->AddHeaderValue(value.release());
}

void CRtspMsgParser::ParseRangeValue(char* text, int n, CRtspHeader* h)
{
    CMimeStream stream(text, n);
    CMimeScanner scanner(stream);
    const CMimeToken unit = scanner.next_token("=");
    if (unit.value == nullptr) {
        CLog::Line(CLog::kError, "kqv--------CRtspMsgParser ParseRangeValue token.value is null!");
        return;
    }
    CRtspHeaderValue* range = nullptr;
    // A unit other than smpte or npt leaves range null, which AddHeaderValue ignores, so the
    // header is kept with no values.
    if (UnitMatches(unit, "smpte")) {
        const CMimeToken start = scanner.next_token("-");
        if (start.value == nullptr) {
            CLog::Line(CLog::kError, "kqv--------CRtspMsgParser ParseRangeValue token.value is null2!");
            return;
        }
        // The end runs to the line end, so for smpte anything after the end time is part of it.
        const CMimeToken end = scanner.next_token("\n");
        if (end.value == nullptr) {
            CLog::Line(CLog::kError, "kqv--------CRtspMsgParser ParseRangeValue token.value is null3!");
            return;
        }
        range = new (std::nothrow) CRtspRangeValue(SmpteMsec(start), SmpteMsec(end), CRtspRangeValue::RANGE_SMPTE);
        if (range == nullptr)
            CLog::Line(CLog::kError, "kqv--------CRtspMsgParser ParseRangeValue new pRange failed1!");
    } else if (UnitMatches(unit, "npt")) {
        const CMimeToken start = scanner.next_token("-");
        if (start.value == nullptr) {
            CLog::Line(CLog::kError, "kqv--------CRtspMsgParser ParseRangeValue token.value is null4!");
            return;
        }
        const CMimeToken end = scanner.next_token("\n");
        range = new (std::nothrow) CRtspRangeValue(NptMsec(start), NptMsec(end), CRtspRangeValue::RANGE_NPT);
        if (range == nullptr)
            CLog::Line(CLog::kError, "kqv--------CRtspMsgParser ParseRangeValue new pRange failed2!");
    }
    // Ownership of the range passes to the header.
    h->AddHeaderValue(range);
}

char* CRtspMsgParser::NextRTPInfoEntry(char* from, char* end, const char* key, char sep)
{
    const size_t k = strlen(key);
    // The scan stops once fewer than strlen(key) bytes remain.
    for (char* q = from; q != nullptr && end - q >= static_cast<long>(k); ++q) {
        if (memcmp(q, key, k) != 0)
            continue;
        const char* before = q;
        // Spaces between the separator and the key are skipped. In "url=a; seq=1" the key "seq="
        // matches, but in "xseq=1" it does not.
        while (before > from && before[-1] == ' ')
            --before;
        // The separator must lie at or after `from`, so a separator just before `from` never
        // counts.
        if (before > from && before[-1] == sep)
            return q;
    }
    return nullptr;
}

void CRtspMsgParser::SetRTPInfoEntry(char* entry, int n, CRtspHeader* h)
{
    char* const end = entry + n;
    // Each entry holding seq= or rtptime= adds a value with no parameters. None of the entry's
    // text is stored.
    if (n > 1 && (NextRTPInfoEntry(entry + 1, end, "seq=", ';') != nullptr ||
                  NextRTPInfoEntry(entry + 1, end, "rtptime=", ';') != nullptr))
        h->AddHeaderValue(new CRtspHeaderValue());
}

void CRtspMsgParser::ParseRTPInfoHeaderValues(char* text, int n, CRtspHeader* h)
{
    if (text == nullptr || n <= 0)
        return;
    char* const end = text + n;
    char* entry = nullptr;
    // The first "url=" anywhere in the text starts the entries.
    for (char* q = text; end - q >= 4 && entry == nullptr; ++q) {
        if (memcmp(q, "url=", 4) == 0)
            entry = q;
    }
    while (entry != nullptr) {
        // "url=a;seq=1,url=b;seq=2" splits into "url=a;seq=1," and "url=b;seq=2", since the second
        // "url=" follows a ','.
        char* next = NextRTPInfoEntry(entry + 4, end, "url=", ',');
        SetRTPInfoEntry(entry, static_cast<int>((next != nullptr ? next : end) - entry), h);
        entry = next;
    }
}
