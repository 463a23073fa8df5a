// The server's request reader: whole requests, "need more" for every prefix,
// and malformed input refused within its bounds.
#include <gtest/gtest.h>

#include "RequestReader.h"

using testsrv::Request;
using testsrv::RequestReader;

namespace {

// The header block ends at the blank line and Content-length counts the 12 bytes of "param:
// value", so every strict prefix lacks either the blank line or part of the body.
const std::string kSetParam =
    "SET_PARAMETER rtsp://127.0.0.1/av_stream RTSP/1.0\r\nCSeq: 4\r\nContent-length: 12\r\n"
    "Content-type: text/parameters\r\n\r\nparam: value";

// A fresh reader for each call, so no bytes carry over from one prefix to the next.
RequestReader::Result Feed(const std::string& bytes, Request& out)
{
    RequestReader reader;
    reader.Append(bytes.data(), bytes.size());
    return reader.Next(out);
}

}  // namespace

TEST(RequestReader, EveryPrefixNeedsMoreAndTheWholeIsOneRequest)
{
    for (std::size_t n = 0; n < kSetParam.size(); ++n) {
        Request r;
        ASSERT_EQ(Feed(kSetParam.substr(0, n), r), RequestReader::Result::NeedMore) << n;
    }
    Request r;
    ASSERT_EQ(Feed(kSetParam, r), RequestReader::Result::Complete);
    EXPECT_EQ(r.method, "SET_PARAMETER");
    EXPECT_EQ(r.uri, "rtsp://127.0.0.1/av_stream");
    EXPECT_EQ(r.text, kSetParam);
    EXPECT_EQ(r.Body(), "param: value");
    // Header look-up must ignore case: the request spells it "Content-length".
    EXPECT_EQ(r.Header("content-LENGTH").value_or(""), "12");
    EXPECT_FALSE(r.Header("Session"));
}

TEST(RequestReader, SplitsBackToBackRequestsFedInTwoParts)
{
    const std::string two = kSetParam + "OPTIONS * RTSP/1.0\r\nCSeq:5\r\n\r\n";
    // The cut runs from 0 to the full size inclusive, so either part may be empty and the cut
    // falls at every position in both requests.
    for (std::size_t cut = 0; cut <= two.size(); ++cut) {
        RequestReader reader;
        std::vector<std::string> got;
        Request r;
        reader.Append(two.data(), cut);
        // The draining loop matters: a first part that already holds one or both whole requests
        // must yield them before the rest is appended.
        while (reader.Next(r) == RequestReader::Result::Complete)
            got.push_back(r.text);
        reader.Append(two.data() + cut, two.size() - cut);
        while (reader.Next(r) == RequestReader::Result::Complete)
            got.push_back(r.text);
        ASSERT_EQ(got.size(), 2u) << cut;
        EXPECT_EQ(got[1], "OPTIONS * RTSP/1.0\r\nCSeq:5\r\n\r\n");
        // r keeps the last completed request, the OPTIONS one, whose "CSeq:5" has no blank after
        // the colon.
        EXPECT_EQ(r.Header("CSeq").value_or(""), "5");
    }
}

TEST(RequestReader, RefusesMalformedRequests)
{
    // The reader must refuse each case outright rather than wait for more bytes. The last one
    // fills kMaxHeader bytes without ever ending the header block.
    const std::string cases[] = {
        "PLAY rtsp://h/x\r\n\r\n",                                  // no version
        "PLAY  rtsp://h/x RTSP/1.0\r\n\r\n",                        // two blanks
        "PLAY rtsp://h/x HTTP/1.1\r\n\r\n",                         // not RTSP
        "P(AY rtsp://h/x RTSP/1.0\r\n\r\n",                         // bad method
        "PLAY rtsp://h/x RTSP/1.0\r\nno colon here\r\n\r\n",        // bad header line
        "PLAY rtsp://h/x RTSP/1.0\r\nContent-Length: -1\r\n\r\n",   // negative length
        "PLAY rtsp://h/x RTSP/1.0\r\nContent-Length: 99999999\r\n\r\n",
        "PLAY rtsp://h/x RTSP/1.0\r\nContent-Length: 70000\r\n\r\n",  // over the body bound
        "PLAY rtsp://h/x RTSP/1.0\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
        "PLAY rtsp://h/x RTSP/1.0\r\n" + std::string(RequestReader::kMaxHeader, 'a'),  // endless header
    };
    for (const std::string& text : cases) {
        Request r;
        EXPECT_EQ(Feed(text, r), RequestReader::Result::Malformed) << text.substr(0, 60);
        // A refused request leaves the output's text empty.
        EXPECT_TRUE(r.text.empty());
    }
}
