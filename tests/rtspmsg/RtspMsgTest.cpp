/*
 * Exercises the RTSP message layer: the lookup tables that map status codes and method names to
 * indexes, request and response objects that render to exact wire text through as_string and
 * as_binary, and the tree of headers, header values and parameters that those messages hold.
 * Messages are built by adding headers and bodies and then compared byte for byte with the
 * expected text, so any change to separators, line ends or header order shows up here. The
 * response helpers are checked against a request built by hand, and the Transport getters against
 * a header produced by CRtspMsgParser. Header walks share one cursor with rendering, and one case
 * pins that down.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "rtspmsg/RtspMsg.h"
#include "rtspmsg/RtspMsgParser.h"
#include "rtspmsg/RtspRangeValue.h"
#include "rtspmsg/RtspRequest.h"
#include "rtspmsg/RtspResponse.h"
#include "rtspmsg/RtspTransport.h"

namespace {

// Collects a message's as_string output into a fresh empty string, so each check sees only the
// text of that one call.
std::string Render(CRtspMsg& m)
{
    std::string out;
    m.as_string(out);
    return out;
}

// Overload for a single header value, so a value can be checked without the header name and line
// end around it.
std::string Render(CRtspHeaderValue& v)
{
    std::string out;
    v.as_string(out);
    return out;
}

// Status lookup accepts only the bare three-digit code, and method lookup is case-sensitive. The
// reverse lookups return null for the none value and for any index past the end of their table.
TEST(RtspTables, LookUps)
{
    EXPECT_EQ(ConvertRtspStatus2Index("200"), 1);
    EXPECT_EQ(ConvertRtspStatus2Index("404"), 14);
    EXPECT_EQ(ConvertRtspStatus2Index("551"), 44);
    // "299" is not in the table, and "200 OK" fails because the whole string must match a code.
    EXPECT_EQ(ConvertRtspStatus2Index("299"), -1);
    EXPECT_EQ(ConvertRtspStatus2Index("200 OK"), -1);
    EXPECT_EQ(ConvertRtspStatus2Index(nullptr), -1);
    // Name lookup also knows the names RESPONSE and UNKNOWN, at 10 and 11, while index 12 is
    // already past the table on the reverse side.
    EXPECT_EQ(GetRtspMethod("RESPONSE"), 10);
    EXPECT_EQ(GetRtspMethod("UNKNOWN"), 11);
    EXPECT_EQ(GetRtspMethod("SETUP"), 0);
    EXPECT_EQ(GetRtspMethod("setup"), -1);
    EXPECT_STREQ(GetRtspMethod(RTSP_GET_PARAMETER), "GET_PARAMETER");
    EXPECT_EQ(GetRtspMethod(RTSP_METHOD_NONE), nullptr);
    EXPECT_EQ(GetRtspMethod(static_cast<rtsp_method>(12)), nullptr);
    ASSERT_NE(GetRtspStatus(RTSP_STATUS_OK), nullptr);
    EXPECT_STREQ(GetRtspStatus(RTSP_STATUS_OK)->reason, "OK");
    EXPECT_STREQ(GetRtspStatus(static_cast<status_code_index>(43))->reason, "RTSP Version not supported");
    EXPECT_EQ(GetRtspStatus(RTSP_STATUS_NONE), nullptr);
    EXPECT_EQ(GetRtspStatus(RTSP_STATUS_COUNT), nullptr);
    // Every row from 10 up is an error code; the receiver relies on it.
    for (int i = 0; i < RTSP_STATUS_COUNT; ++i) {
        // The first character of each code decides its class: '4' or '5' means an error. A row
        // added on the wrong side of RTSP_STATUS_FIRST_ERROR fails here, and its index is printed.
        const char first = GetRtspStatus(static_cast<status_code_index>(i))->code[0];
        EXPECT_EQ(i >= RTSP_STATUS_FIRST_ERROR, first == '4' || first == '5') << i;
    }
}

// The start line is the method name, the URI and RTSP/1.0, followed by CRLF. Each header follows
// as "name: value" and CRLF, in the order it was added. An empty line ends the head.
TEST(RtspRequest, RendersExactWireText)
{
    CRtspRequest r;
    EXPECT_EQ(Render(r), "");  // method -1: nothing to render
    r.m_method = RTSP_OPTIONS;
    r.m_uri = "rtsp://10.1.2.3/ch1";
    EXPECT_EQ(Render(r), "OPTIONS rtsp://10.1.2.3/ch1 RTSP/1.0\r\n\r\n");
    // The integer AddHeader overloads render in plain decimal.
    r.AddHeader("CSeq", 2);
    EXPECT_EQ(Render(r), "OPTIONS rtsp://10.1.2.3/ch1 RTSP/1.0\r\nCSeq: 2\r\n\r\n");

    CRtspRequest ptz;
    ptz.m_method = RTSP_OPTIONS;
    ptz.m_uri = "rtsp://10.1.2.3/ch1";
    ptz.AddHeader("CSeq", 5);
    ptz.AddHeader("command", 21UL);
    // An unsigned long with all 32 low bits set renders unsigned as 4294967295, while the int
    // overload used for bri keeps its minus sign.
    ptz.AddHeader("param1", static_cast<unsigned long>(static_cast<uint32_t>(-1)));
    ptz.AddHeader("bri", -3);
    EXPECT_EQ(Render(ptz),
              "OPTIONS rtsp://10.1.2.3/ch1 RTSP/1.0\r\nCSeq: 5\r\ncommand: 21\r\nparam1: 4294967295\r\nbri: -3\r\n\r\n");
}

// Content copies the bytes into the message, and rendering uses m_contentLength rather than
// stopping at the first NUL. Content adds no Content-Length header of its own: the expected head
// has no headers at all.
TEST(RtspRequest, BodyIsCopiedAndRenderedByLength)
{
    CRtspRequest r;
    r.m_method = RTSP_SET_PARAMETER;
    r.m_uri = "rtsp://h/a";
    const char body[10] = {'a', 'b', 0, 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
    r.Content(body, sizeof(body));
    ASSERT_EQ(r.m_contentLength, 10);
    const std::string head = "SET_PARAMETER rtsp://h/a RTSP/1.0\r\n\r\n";
    EXPECT_EQ(Render(r), head + std::string(body, sizeof(body)));
    // The body may be replaced by a part of itself.
    r.Content(r.m_content + 3, 4);
    // The source here lies inside the current body. Offset 3 of "ab\0cdef..." gives "cdef", so the
    // source bytes are still read correctly while the body is replaced.
    ASSERT_EQ(r.m_contentLength, 4);
    EXPECT_EQ(std::string(r.m_content, 4), "cdef");
    // A negative length clears the body, leaving a null pointer and a length of 0.
    r.Content(body, -1);
    EXPECT_EQ(r.m_content, nullptr);
    EXPECT_EQ(r.m_contentLength, 0);
}

// as_binary writes the same bytes as as_string into a caller buffer and returns the count. When
// the size is too small it returns -1.
TEST(RtspMsg, AsBinaryNeverWritesPastSize)
{
    CRtspResponse ok(RTSP_STATUS_OK);
    ok.AddHeader("CSeq", 1);
    ok.Content("0123456789", 10);
    const std::string text = Render(ok);
    // A response's start line is "RTSP/1.0", the code and the reason text.
    ASSERT_EQ(text, "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n0123456789");

    CRtspRequest req;
    req.m_method = RTSP_PLAY;
    req.m_uri = "rtsp://h/x";
    req.Content("body", 4);
    const std::string reqText = Render(req);

    struct Case {
        CRtspMsg* msg;
        const std::string* text;
    } cases[] = {{&ok, &text}, {&req, &reqText}};
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.text->size());
        // Eight '#' bytes past n act as a guard: any byte written beyond the reported size changes
        // them.
        std::string buf(static_cast<size_t>(n) + 8, '#');
        EXPECT_EQ(c.msg->as_binary(&buf[0], n), n);
        EXPECT_EQ(buf.substr(0, static_cast<size_t>(n)), *c.text);
        EXPECT_EQ(buf.substr(static_cast<size_t>(n)), "########");
        // One byte short (body or header part): -1, nothing written.
        for (int size : {n - 1, n - 5, 3, 0}) {
            // Each size gets a fresh guarded buffer, and the whole buffer is compared afterwards.
            // This proves that a refused call leaves no partial output, whether the cut falls in
            // the body or in the head.
            std::string small(static_cast<size_t>(n) + 8, '#');
            EXPECT_EQ(c.msg->as_binary(&small[0], size), -1) << size;
            EXPECT_EQ(small, std::string(static_cast<size_t>(n) + 8, '#'));
        }
    }
}

// A method or status index outside the tables, and the bare CRtspMsg base, render no text, and
// as_binary returns -1 for them.
TEST(RtspMsg, OutOfTableMethodOrStatusRendersNothing)
{
    char buf[64];
    CRtspRequest r;
    r.m_method = static_cast<rtsp_method>(99);
    EXPECT_EQ(Render(r), "");
    EXPECT_EQ(r.as_binary(buf, sizeof(buf)), -1);
    CRtspResponse s;  // status -1
    EXPECT_EQ(s.Code(), nullptr);
    EXPECT_EQ(s.Msg(), nullptr);
    EXPECT_EQ(Render(s), "");
    EXPECT_EQ(s.as_binary(buf, sizeof(buf)), -1);
    // 45 is one past the last status row, since "551" is at index 44 above, so this also renders
    // nothing.
    s.m_status = static_cast<status_code_index>(45);
    EXPECT_EQ(Render(s), "");
    // The base class has no start line of its own, so it renders nothing.
    CRtspMsg base;
    EXPECT_EQ(Render(base), "");
    EXPECT_EQ(base.as_binary(buf, sizeof(buf)), -1);
}

TEST(RtspResponse, StatusLineAndAppends)
{
    CRtspResponse notFound(RTSP_STATUS_NOT_FOUND);
    EXPECT_EQ(Render(notFound), "RTSP/1.0 404 Not Found\r\n\r\n");
    EXPECT_STREQ(notFound.Code(), "404");

    CRtspRequest req;
    req.AddHeader("CSeq", 7);
    req.AddHeader("Session", "12345678;timeout=60");
    // The Transport header is handed over as raw pointers and the code never deletes them. The
    // value is held by the header, and the header by req.
    auto* t = new CRtspTransport();
    auto* v = new CRtspHeaderValue("RTP/AVP");
    v->AddParameter("unicast");
    v->AddParameter("client_port", "5000-5001");
    t->AddHeaderValue(v);
    req.AddHeader(t);

    CRtspResponse rsp(RTSP_STATUS_OK);
    // AppendCSeq and AppendSessionId copy the request's headers as they are, including the timeout
    // on Session. AppendTransport copies the request's Transport value and adds server_port as the
    // given port and port+1, here 6000-6001. AppendSessionId("abc") then adds a second Session
    // header; it does not replace the first.
    rsp.AppendCSeq(&req);
    rsp.AppendSessionId(&req);
    rsp.AppendTransport(&req, 6000);
    rsp.AppendSessionId("abc");
    EXPECT_EQ(Render(rsp),
              "RTSP/1.0 200 OK\r\nCSeq: 7\r\nSession: 12345678;timeout=60\r\n"
              "Transport: RTP/AVP;unicast;client_port=5000-5001;server_port=6000-6001\r\n"
              "Session: abc\r\n\r\n");

    // Nothing to copy: nothing appended.
    CRtspRequest empty;
    CRtspResponse none(RTSP_STATUS_OK);
    none.AppendCSeq(&empty);
    none.AppendTransport(&empty, 1);
    // A Transport header with no value also appends nothing, since there is no value to extend.
    empty.AddHeader(new CRtspHeader("Transport"));  // header without values
    none.AppendTransport(&empty, 1);
    EXPECT_TRUE(none.m_headers.empty());
}

// A header value renders as ';'-separated parameters, each as name=value, or as the bare name when
// its value is empty. A header joins its values with commas and ends with CRLF but does not print
// its own name; the name comes from the message.
TEST(RtspHeader, ValuesParametersAndRendering)
{
    CRtspHeader h("Public");
    std::string out;
    h.as_string(out);
    EXPECT_EQ(out, "\r\n");  // no values

    CRtspHeaderValue empty;
    EXPECT_EQ(Render(empty), "");
    // A parameter with an empty value renders as the bare name, with no '='.
    CRtspHeaderValue unicast("unicast", "");
    EXPECT_EQ(Render(unicast), "unicast");

    auto* v = new CRtspHeaderValue("RTP/AVP");
    v->AddParameter(std::string("unicast"));
    v->AddParameter("client_port", "5000-5001");
    // Null parameters and null values are skipped: the rendering below shows no extra separators.
    v->AddParameter(static_cast<CRtspParameter*>(nullptr));
    h.AddHeaderValue(v);
    // A value added as text is stored whole, without being split at ';'. GetHeaderValue below
    // finds it only by the full string.
    h.AddHeaderValue("RTP/AVP;multicast");
    h.AddHeaderValue(static_cast<CRtspHeaderValue*>(nullptr));
    out.clear();
    h.as_string(out);
    EXPECT_EQ(out, "RTP/AVP;unicast;client_port=5000-5001,RTP/AVP;multicast\r\n");

    // With no argument, GetHeaderValue returns the first value. With text, it matches the full
    // value case-sensitively.
    EXPECT_EQ(h.GetHeaderValue(), v);
    EXPECT_EQ(h.GetHeaderValue("RTP/AVP;multicast"), h.m_values[1].get());
    EXPECT_EQ(h.GetHeaderValue("rtp/avp;multicast"), nullptr);
    // Parameter names also match case-sensitively.
    ASSERT_NE(v->GetParameter("client_port"), nullptr);
    EXPECT_EQ(v->GetParameter("client_port")->m_value, "5000-5001");
    EXPECT_EQ(v->GetParameter("Client_port"), nullptr);

    std::unique_ptr<CRtspHeaderValue> copy(v->clone());
    EXPECT_EQ(Render(*copy), "RTP/AVP;unicast;client_port=5000-5001");
    // Three parameters: the constructor's text is kept as the first parameter, then unicast and
    // client_port. The null add left nothing behind.
    EXPECT_EQ(copy->m_params.size(), 3u);
    // Clear drops every value.
    h.Clear();
    EXPECT_EQ(h.GetHeaderValue(), nullptr);
}

// clone turns each value into a plain value holding one parameter with its rendered text. In a
// Range header, the plain value "0.000-" gains an "npt=" prefix, while the CRtspRangeValue, which
// already renders "npt=0-", gets no second prefix.
TEST(RtspHeader, CloneFlattensValuesAndPrefixesRange)
{
    CRtspHeader range("Range");
    range.AddHeaderValue(new CRtspRangeValue(0, CRtspRangeValue::kNoTime, CRtspRangeValue::RANGE_NPT));
    range.AddHeaderValue("0.000-");
    std::unique_ptr<CRtspHeader> rc(range.clone());
    ASSERT_EQ(rc->m_values.size(), 2u);
    EXPECT_EQ(Render(*rc->m_values[0]), "npt=0-");
    EXPECT_EQ(Render(*rc->m_values[1]), "npt=0.000-");
    EXPECT_EQ(rc->m_values[1]->m_params.size(), 1u);

    CRtspHeader other("Transport");
    auto* v = new CRtspHeaderValue("RTP/AVP");
    v->AddParameter("client_port", "1-2");
    other.AddHeaderValue(v);
    std::unique_ptr<CRtspHeader> oc(other.clone());
    EXPECT_EQ(oc->m_name, "Transport");
    ASSERT_EQ(oc->m_values.size(), 1u);
    EXPECT_EQ(Render(*oc->m_values[0]), "RTP/AVP;client_port=1-2");
    // A single parameter holding the whole text.
    ASSERT_EQ(oc->m_values[0]->m_params.size(), 1u);
    // The clone keeps the text but not its structure: the name is the whole rendered value, and
    // there is no separate client_port parameter.
    EXPECT_EQ(oc->m_values[0]->m_params[0]->m_name, "RTP/AVP;client_port=1-2");
}

// Header lookups by name match exactly and return the first header with that name. Duplicates are
// kept, and a null header is ignored.
TEST(RtspMsg, HeaderLookUpsAreCaseSensitiveAndKeepDuplicates)
{
    CRtspRequest m;
    m.m_method = RTSP_OPTIONS;
    m.AddHeader("CSeq", 5);
    m.AddHeader("X", "first");
    m.AddHeader(std::string("X"), std::string("second"));
    m.AddHeader(static_cast<CRtspHeader*>(nullptr));
    // Three headers: CSeq and both X headers; the null pointer was dropped.
    EXPECT_EQ(m.m_headers.size(), 3u);

    int n = -7;
    EXPECT_TRUE(m.GetHeaderValue("CSeq", n));
    EXPECT_EQ(n, 5);
    n = -7;
    EXPECT_FALSE(m.GetHeaderValue("cseq", n));
    EXPECT_EQ(n, -7);  // untouched on failure
    std::string s = "keep:";
    // The string overload appends to its output rather than replacing it, so "keep:" stays in
    // front.
    EXPECT_TRUE(m.GetHeaderValue("X", s));
    EXPECT_EQ(s, "keep:first");
    EXPECT_FALSE(m.GetHeaderValue("x", s));
    EXPECT_EQ(s, "keep:first");
    EXPECT_EQ(m.GetHeader(nullptr), nullptr);
    // Of the two X headers, the earlier one at index 1 is returned.
    EXPECT_EQ(m.GetHeader("X"), m.m_headers[1].get());

    // A header with no value reports failure too.
    m.AddHeader(new CRtspHeader("Empty"));
    EXPECT_FALSE(m.GetHeaderValue("Empty", s));

    // Numbers: strtol rules, clamped to int.
    m.AddHeader("A", " -12abc");
    m.AddHeader("B", "xyz");
    m.AddHeader("C", "99999999999999999999");
    // A leading space and trailing letters are ignored, giving -12. "xyz" still reports success,
    // with 0, so a text that is not a number does not count as failure. The 20-digit value clamps
    // to INT32_MAX.
    EXPECT_TRUE(m.GetHeaderValue("A", n));
    EXPECT_EQ(n, -12);
    EXPECT_TRUE(m.GetHeaderValue("B", n));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(m.GetHeaderValue("C", n));
    EXPECT_EQ(n, INT32_MAX);

    // The header walk and its shared cursor.
    EXPECT_EQ(m.GetFirstHeader(), m.m_headers[0].get());
    EXPECT_EQ(m.GetNextHeader(), m.m_headers[1].get());
    Render(m);  // rendering restarts the walk and runs it to the end
    // A walk that Render interrupts sees null from then on, so code must not render a message
    // while walking its headers.
    EXPECT_EQ(m.GetNextHeader(), nullptr);
    m.Clear();
    // Clear removes all headers, so the walk starts empty.
    EXPECT_EQ(m.GetFirstHeader(), nullptr);
}

// Each Transport getter is a static that works on any CRtspHeader. Protocol is 1 for RTP/AVP/TCP
// and 0 for RTP/AVP, and type is 0 for unicast and 1 for multicast. A port is the first number of
// client_port or server_port, kept in 16 bits: 70000 - 65536 = 4464. A port that is not a number
// gives 0.
TEST(RtspTransport, GettersOnAnyHeader)
{
    struct Case {
        const char* value;
        int protocol, type;
        unsigned short client, server;
    } cases[] = {
        {"RTP/AVP/TCP;unicast;interleaved=0-1", 1, 0, 0, 0},
        {"RTP/AVP;multicast;server_port=6000-6001", 0, 1, 0, 6000},
        {"RTP/AVP;unicast;client_port=5000-5001;server_port=70000", 0, 0, 5000, 4464},
        {"RTP/AVP;unicast;client_port=abc", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The parsed form: a plain header whose value is cut into parameters.
        std::string line = std::string("Transport: ") + c.value;
        CRtspMsgParser parser;
        // ParseHeader takes a writable buffer and its length, with no CRLF needed. The header it
        // returns is owned here through unique_ptr.
        std::unique_ptr<CRtspHeader> parsed(parser.ParseHeader(&line[0], static_cast<int>(line.size())));
        ASSERT_NE(parsed, nullptr);
        const CRtspHeader& h = *parsed;
        EXPECT_EQ(CRtspTransport::GetTransProtocol(h), c.protocol);
        EXPECT_EQ(CRtspTransport::GetTransType(h), c.type);
        EXPECT_EQ(CRtspTransport::GetClientPort(h), c.client);
        EXPECT_EQ(CRtspTransport::GetServerPort(h), c.server);
    }
    // The default constructor sets the name to Transport, and with no values every getter returns
    // 0.
    CRtspTransport empty;
    EXPECT_EQ(empty.m_name, "Transport");
    EXPECT_EQ(empty.GetTransType(), 0);
    EXPECT_EQ(empty.GetTransProtocol(), 0);
    EXPECT_EQ(empty.GetClientPort(), 0);
    EXPECT_EQ(empty.GetServerPort(), 0);
}

}  // namespace
