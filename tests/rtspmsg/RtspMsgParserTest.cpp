/*
 * Feeds text to CRtspMsgParser and checks the CRtspMsg it builds: the status or request line, the
 * headers with their values and parameters, the body, and the length reported back through len. A
 * null message with len 0 means either more bytes are needed or the text was refused; the prefix
 * and split tests rely on this. Typed readers, namely CRtspTransport ports, Range and RTP-Info,
 * are checked through the parsed headers, and as_string renders messages for comparison. The last
 * test captures standard output to pin the lines printed when parts are dropped.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rtspmsg/RtspMsg.h"
#include "rtspmsg/RtspMsgParser.h"
#include "rtspmsg/RtspRequest.h"
#include "rtspmsg/RtspResponse.h"
#include "rtspmsg/RtspTransport.h"

namespace {

// A complete answer with a 10-byte body; several tests reuse its length and its prefixes.
const std::string kSetupAnswer =
    "RTSP/1.0 200 OK\r\n"
    "CSeq: 1\r\n"
    "Session: 12345678;timeout=60\r\n"
    "Transport: RTP/AVP;unicast;client_port=10000-10001;server_port=6000-6001\r\n"
    "timestamp: 1700000000\r\n"
    "Content-Length: 10\r\n"
    "\r\n"
    "0123456789";

// Holds the owned message together with the len value that parse wrote back.
struct Parsed {
    std::unique_ptr<CRtspMsg> msg;
    int len = 0;
};

// The text is taken by value because parse gets a writable pointer into it. len starts as the full
// size and afterwards holds the consumed count, or 0.
Parsed Parse(std::string text)
{
    CRtspMsgParser parser;
    Parsed p;
    p.len = static_cast<int>(text.size());
    p.msg.reset(parser.parse(&text[0], p.len));
    return p;
}

std::string FirstValue(CRtspMsg& m, const char* name)
{
    std::string v;
    return m.GetHeaderValue(name, v) ? v : "<none>";
}

CRtspResponse& AsResponse(const Parsed& p)
{
    // A reference dynamic_cast throws std::bad_cast when the message is not a response, which
    // fails the test.
    return dynamic_cast<CRtspResponse&>(*p.msg);
}

TEST(RtspMsgParser, ResponseWithSession)
{
    const std::string text = "RTSP/1.0 200 OK\r\nCSeq: 2\r\nSession: 12345678;timeout=60\r\n\r\n";
    // Leading line ends and blanks before the status line are skipped, and they still count in the
    // consumed length.
    for (const std::string& lead : {std::string(), std::string("\r\n\r\n"), std::string(" \t\n")}) {
        Parsed p = Parse(lead + text);
        ASSERT_NE(p.msg, nullptr);
        EXPECT_EQ(p.len, static_cast<int>(lead.size() + text.size()));
        CRtspResponse& r = AsResponse(p);
        EXPECT_EQ(r.m_status, RTSP_STATUS_OK);
        EXPECT_EQ(r.m_method, RTSP_RESPONSE);
        EXPECT_EQ(r.m_major, 1);
        EXPECT_EQ(r.m_minor, 0);
        EXPECT_EQ(r.m_cseq, 2u);
        EXPECT_EQ(FirstValue(r, "Session"), "12345678;timeout=60");
        CRtspHeaderValue* session = r.GetHeader("Session")->GetHeaderValue();
        // Session splits at ';' into the id and timeout=60, giving two parameters.
        ASSERT_EQ(session->m_params.size(), 2u);
        EXPECT_EQ(session->GetParameter("timeout")->m_value, "60");
        // Without a Content-Length header there is no body.
        EXPECT_EQ(r.m_content, nullptr);
    }
}

TEST(RtspMsgParser, SetupAnswerWithBodyAndTrailingBytes)
{
    // The bytes after the body are left unread: len covers only the first answer.
    Parsed p = Parse(kSetupAnswer + "RTSP/1.0 200 OK\r\n");  // the start of a next answer stays
    ASSERT_NE(p.msg, nullptr);
    EXPECT_EQ(p.len, static_cast<int>(kSetupAnswer.size()));
    ASSERT_EQ(p.msg->m_contentLength, 10);
    EXPECT_EQ(std::string(p.msg->m_content, 10), "0123456789");
    CRtspHeader* t = p.msg->GetHeader("Transport");
    ASSERT_NE(t, nullptr);
    // Each port is the first number of its range: 6000 from 6000-6001 and 10000 from 10000-10001.
    EXPECT_EQ(CRtspTransport::GetServerPort(*t), 6000);
    EXPECT_EQ(CRtspTransport::GetClientPort(*t), 10000);
    int stamp = 0;
    EXPECT_TRUE(p.msg->GetHeaderValue("timestamp", stamp));
    EXPECT_EQ(stamp, 1700000000);
}

// Every prefix is "need more" (null, len 0); every split into two segments
// gathered back together parses the same.
TEST(RtspMsgParser, EveryPrefixNeedsMore)
{
    // Covers every cut short of the whole, from the empty string up to cuts inside the 10-byte
    // body.
    for (size_t n = 0; n < kSetupAnswer.size(); ++n) {
        Parsed p = Parse(kSetupAnswer.substr(0, n));
        EXPECT_EQ(p.msg, nullptr) << n;
        EXPECT_EQ(p.len, 0) << n;
    }
    Parsed whole = Parse(kSetupAnswer);
    ASSERT_NE(whole.msg, nullptr);
    std::string wholeText;
    whole.msg->as_string(wholeText);
    // The cut equal to the full size parses the whole text alone. Every other split is first
    // parsed alone, which must fail, then joined, and the joined text must render like the whole.
    for (size_t cut = 0; cut <= kSetupAnswer.size(); ++cut) {
        std::string gathered = kSetupAnswer.substr(0, cut);
        if (cut < kSetupAnswer.size()) {
            EXPECT_EQ(Parse(gathered).msg, nullptr);
            gathered += kSetupAnswer.substr(cut);
        }
        Parsed p = Parse(gathered);
        ASSERT_NE(p.msg, nullptr) << cut;
        std::string text;
        p.msg->as_string(text);
        EXPECT_EQ(text, wholeText);
    }
}

TEST(RtspMsgParser, MalformedOrIncompleteGiveNullAndZero)
{
    const char* const cases[] = {
        "RTSP/1.0 200\r\nCSeq: 1\r\n\r\n",                  // no reason phrase
        "RTSP/1.0 200 \r\n\r\n",                            // blank reason phrase
        "RTSP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123",  // partial body
        "RTSP/1.0 200 OK\r\nContent-Length: -4\r\n\r\nabcd",  // negative length
        "RTSP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\n",
        "RTSP/1.0 200 OK\r\nCSeq: 1\r\n",                   // no empty line yet
        "OPTIONS\r\n\r\n",                                   // no URI
        "OPTIONS rtsp://h/a\r\n\r\n",                        // no version
        "OPTIONS rtsp://h/a  RTSP/1.0\r\n\r\n",              // two spaces before the version
        "\xff\r\n\r\n",
        "   \r\n\t",
        "",
    };
    for (const char* c : cases) {
        Parsed p = Parse(c);
        EXPECT_EQ(p.msg, nullptr) << c;
        EXPECT_EQ(p.len, 0) << c;
    }
    CRtspMsgParser parser;
    int len = 5;
    // A null buffer is refused and len is reset to 0.
    EXPECT_EQ(parser.parse(nullptr, len), nullptr);
    EXPECT_EQ(len, 0);
}

TEST(RtspMsgParser, StatusAndVersionForms)
{
    struct Case {
        const char* line;
        int status, major, minor;
    } cases[] = {
        {"RTSP/1.0 299 Whatever", -1, 1, 0},
        {"RTSP/1.0 454 Session Not Found", 29, 1, 0},
        {"RTSP/1 200 OK", 1, 0, 0},
        {"RTSP/2.15 200 OK", 1, 2, 15},
        {"RTSP/.5 200 OK", 1, 0, 0},
        {"RTSP/123456789.987654321 200 OK", 1, 1234567, 9876543},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(std::string(c.line) + "\r\n\r\n");
        ASSERT_NE(p.msg, nullptr) << c.line;
        EXPECT_EQ(AsResponse(p).m_status, c.status) << c.line;
        EXPECT_EQ(p.msg->m_major, c.major) << c.line;
        EXPECT_EQ(p.msg->m_minor, c.minor) << c.line;
    }
    CRtspMsgParser parser;
    int major = 7, minor = 7;
    char bad[] = "HTTP/1.1";
    // A protocol other than RTSP is refused, and major and minor keep their old values.
    EXPECT_FALSE(parser.ParseProtocolVersion(bad, 8, major, minor));
    EXPECT_EQ(major, 7);
    EXPECT_EQ(minor, 7);
}

TEST(RtspMsgParser, RequestLines)
{
    struct Case {
        const char* line;
        int method;
        const char* uri;
        int major;
    } cases[] = {
        {"DESCRIBE rtsp://h/a b RTSP/1.0", RTSP_DESCRIBE, "rtsp://h/a b", 1},
        {"OPTIONS * RTSP/1.0", RTSP_OPTIONS, "*", 1},
        {"FETCH rtsp://h/x RTSP/1.0", -1, "rtsp://h/x", 1},
        {"SET_PARAMETER rtsp://h/x RTSP/2.0", RTSP_SET_PARAMETER, "rtsp://h/x", 2},
        {"PLAY rtsp://h/x RTSP", RTSP_PLAY, "rtsp://h/x", 0},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(std::string(c.line) + "\r\nCSeq: 3\r\n\r\n");
        ASSERT_NE(p.msg, nullptr) << c.line;
        auto& r = dynamic_cast<CRtspRequest&>(*p.msg);
        EXPECT_EQ(r.m_method, c.method) << c.line;
        EXPECT_EQ(r.m_uri, c.uri) << c.line;
        EXPECT_EQ(r.m_major, c.major) << c.line;
        EXPECT_EQ(r.m_cseq, 3u);
    }
}

TEST(RtspMsgParser, HeaderValueCutting)
{
    // Foo has no value, Bar has no colon and one line has no name.
    const std::string text =
        "RTSP/1.0 200 OK\r\n"
        "Foo:\r\n"
        "Bar\r\n"
        ": nameless\r\n"
        "Public: OPTIONS, DESCRIBE, SETUP\r\n"
        "Allow: A,,B\r\n"
        "Location: rtsp://10.1.2.3:554/a;b=c\r\n"
        "Content-Base: x;y\r\n"
        "Content-base: x;y,z\r\n"
        "P: a=;b;;c\r\n"
        "Q: k = v ;w\r\n"
        "Public: again\r\n"
        "\r\n";
    Parsed p = Parse(text);
    ASSERT_NE(p.msg, nullptr);
    CRtspMsg& m = *p.msg;
    EXPECT_EQ(m.GetHeader("Foo"), nullptr);
    EXPECT_EQ(m.GetHeader("Bar"), nullptr);
    // Eleven header lines minus Foo, Bar and the nameless line leave eight; the second Public
    // counts as a header of its own.
    ASSERT_EQ(m.m_headers.size(), 8u);

    CRtspHeader* pub = m.GetHeader("Public");
    ASSERT_EQ(pub->m_values.size(), 3u);
    EXPECT_NE(pub->GetHeaderValue("DESCRIBE"), nullptr);
    EXPECT_EQ(m.GetHeader("Allow")->m_values.size(), 1u);  // an empty element ends the list

    CRtspHeaderValue* loc = m.GetHeader("Location")->GetHeaderValue();
    ASSERT_EQ(loc->m_params.size(), 1u);
    // Location keeps its whole URI, ';' included, as a single parameter name, whereas the x;y of
    // Content-Base splits into two.
    EXPECT_EQ(loc->m_params[0]->m_name, "rtsp://10.1.2.3:554/a;b=c");
    EXPECT_EQ(m.GetHeader("Content-Base")->GetHeaderValue()->m_params.size(), 2u);
    // The lower-case name yields x;y,z, the value of the second line.
    EXPECT_EQ(FirstValue(m, "Content-base"), "x;y,z");

    CRtspHeaderValue* pv = m.GetHeader("P")->GetHeaderValue();
    ASSERT_EQ(pv->m_params.size(), 2u);  // ";;" drops what follows
    EXPECT_EQ(pv->m_params[0]->m_name, "a");
    EXPECT_EQ(pv->m_params[0]->m_value, "");
    EXPECT_EQ(pv->m_params[1]->m_name, "b");
    CRtspHeaderValue* qv = m.GetHeader("Q")->GetHeaderValue();
    EXPECT_EQ(qv->m_params[0]->m_name, "k ");  // blanks before '=' stay
    EXPECT_EQ(qv->m_params[0]->m_value, "v ");

    std::string rendered;
    m.as_string(rendered);
    // Rendering joins list values with commas and no blank; the later Public line is rendered
    // separately.
    EXPECT_NE(rendered.find("Public: OPTIONS,DESCRIBE,SETUP\r\n"), std::string::npos);
    EXPECT_NE(rendered.find("Public: again\r\n"), std::string::npos);
}

TEST(RtspMsgParser, RangeForms)
{
    struct Case {
        const char* value;
        const char* rendered;  // nullptr: header kept without a value
    } cases[] = {
        {"npt=0-", "npt=0-"},
        {"npt=12.5-20", "npt=12.500000-20"},
        {"npt=-30", "npt=-30"},
        {"npt=1:02:03.5-", "npt=3723.500000-"},
        {"npt=1.005-", "npt=1.005000-"},  // no millisecond lost to the double's error
        {"np=5-", "npt=5-"},  // a leading part of the unit matches
        {"smpte=10:07:33-10:07:34", "smpte=10:07:33-10:07:34"},
        {"smpte=10:07:33.05-", nullptr},  // an SMPTE range needs an end
        {"=00:00:01-00:00:02", "smpte=00:00:01-00:00:02"},  // empty unit matches "smpte"
        {"clock=19961108T143720.25Z-", nullptr},
        {"nptx=1-", nullptr},
        {"npt", nullptr},
    };
    for (const Case& c : cases) {
        // Each Range value is wrapped in the same answer. Values that render show npt with six
        // decimals when a fraction is present, for example 1:02:03.5 becomes 3600 + 120 + 3.5 =
        // 3723.5.
        Parsed p = Parse(std::string("RTSP/1.0 200 OK\r\nRange: ") + c.value + "\r\n\r\n");
        ASSERT_NE(p.msg, nullptr) << c.value;
        CRtspHeader* h = p.msg->GetHeader("Range");
        ASSERT_NE(h, nullptr) << c.value;
        // A Range the parser cannot read is still kept as a header, but with no values.
        if (c.rendered == nullptr) {
            EXPECT_TRUE(h->m_values.empty()) << c.value;
            continue;
        }
        ASSERT_EQ(h->m_values.size(), 1u) << c.value;
        std::string out;
        h->GetHeaderValue()->as_string(out);
        EXPECT_EQ(out, c.rendered) << c.value;
    }
}

TEST(RtspMsgParser, RtpInfoEntries)
{
    struct Case {
        const char* value;
        size_t entries;
    } cases[] = {
        {"url=rtsp://h/a/track1;seq=45102;rtptime=12345, url=rtsp://h/a/track2;seq=30211", 2},
        {"url=rtsp://h/a;seq=1,url=rtsp://h/b", 1},  // second entry has neither field
        {"url=rtsp://h/a ; rtptime=9", 1},
        {"url=rtsp://h/seq=1", 0},  // "seq=" not after ';'
        {"seq=1;rtptime=2", 0},     // no "url="
        {"url=a;seq=1;url=b;seq=2", 1},  // "url=" after ';' starts no entry
    };
    for (const Case& c : cases) {
        Parsed p = Parse(std::string("RTSP/1.0 200 OK\r\nRTP-Info: ") + c.value + "\r\n\r\n");
        ASSERT_NE(p.msg, nullptr) << c.value;
        // An entry counts only when it starts with url= and has seq= or rtptime= after a ';'.
        EXPECT_EQ(p.msg->GetHeader("RTP-Info")->m_values.size(), c.entries) << c.value;
    }
}

TEST(RtspMsgParser, ScanHeadersReportsBlockLength)
{
    CRtspMsgParser parser;
    std::string text = "\r\nRTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\nbody";
    // The block ends after the empty line, so the result is the full length minus the 4-byte body.
    // The leading CR LF is skipped, and tokens holds the two non-empty lines.
    EXPECT_EQ(parser.ScanHeaders(&text[0], static_cast<int>(text.size())), static_cast<int>(text.size()) - 4);
    ASSERT_EQ(parser.tokens.size(), 2u);
    EXPECT_EQ(parser.tokens[1].text(), "CSeq: 1");
    std::string partial = "\r\nRTSP/1.0 200 OK\r\nCSeq";
    // With no complete line, the reported length stops at 2, just past the leading line end.
    EXPECT_EQ(parser.ScanHeaders(&partial[0], static_cast<int>(partial.size())), 2);
    EXPECT_EQ(parser.tokens.size(), 2u);

    // A folded header line is one line; its value spans the fold.
    Parsed p = Parse("RTSP/1.0 200 OK\r\nPublic: A,\r\n B\r\nX: 1\r\n 2\r\n\r\n");
    ASSERT_NE(p.msg, nullptr);
    // The value keeps the raw CR LF and blank of the fold.
    EXPECT_EQ(FirstValue(*p.msg, "X"), "1\r\n 2");
}

}  // namespace

namespace {

TEST(RtspMsgParser, PrintsWhatItDrops)
{
    struct Case {
        std::string text;
        const char* line;
    } cases[] = {
        {"RTSP/1.0 200\r\n\r\n", "kqv--------CRtspMsgParser ParseResponseLine token.value is null3!\n"},
        {"RTSP/1.0\r\n\r\n", "kqv--------CRtspMsgParser ParseResponseLine token.value is null2!\n"},
        {"OPTIONS rtsp://h/a\r\n\r\n", "kqv--------CRtspMsgParser ParseRequestLine token.value is null2!\n"},
        {"RTSP/1.0 200 OK\r\nFoo:  \r\n\r\n", "kqv--------CRtspMsgParser ParseHeader token.value is null!\n"},
        {"RTSP/1.0 200 OK\r\nRange: smpte=10:07:33-\r\n\r\n",
         "kqv--------CRtspMsgParser ParseRangeValue token.value is null3!\n"},
        {"RTSP/1.0 200 OK\r\nRange: npt\r\n\r\n", "kqv--------CRtspMsgParser ParseRangeValue token.value is null4!\n"},
        {"RTSP/1.0 200 OK\r\nRange: clock=1-\r\n\r\n", ""},
    };
    // Each case pins the exact text written to standard output when a part is dropped; the clock
    // Range is dropped without printing anything.
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        Parse(c.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.text;
    }

    CRtspRequest req;
    req.AddHeader(new CRtspHeader("Transport"));
    CRtspResponse rsp(RTSP_STATUS_OK);
    testing::internal::CaptureStdout();
    // The request's Transport header has no value, so appending it prints a failure line.
    rsp.AppendTransport(&req, 6000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kqv--------CRtspResponse AppendTransport get header value failed!\n");
}

}  // namespace
