/*
 * Tests CControlUrl in two steps. Resolve combines a base URL with a control value: relative
 * values are appended with a '/' added when needed, "*" and "" give the base, an absolute URL in
 * any letter case replaces it, and a leading '/' replaces the path and query after the host. Base
 * picks the base from a parsed answer: Content-Base first, then Content-Location resolved against
 * the request URL, falling back to the request URL when both are absent or empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "rtspmsg/ControlUrl.h"
#include "rtspmsg/RtspMsg.h"
#include "rtspmsg/RtspMsgParser.h"

namespace {

TEST(ControlUrl, Resolve)
{
    struct Case {
        const char* base;
        const char* control;
        const char* url;
    };
    const Case cases[] = {
        {"rtsp://127.0.0.1:8554/test/", "stream=0", "rtsp://127.0.0.1:8554/test/stream=0"},
        {"rtsp://127.0.0.1:8554/test", "trackID=1", "rtsp://127.0.0.1:8554/test/trackID=1"},
        {"rtsp://127.0.0.1:8554/test/", "*", "rtsp://127.0.0.1:8554/test/"},
        {"rtsp://127.0.0.1:8554/test/", "", "rtsp://127.0.0.1:8554/test/"},
        {"rtsp://127.0.0.1:8554/test/", "rtsp://127.0.0.2/other/track1", "rtsp://127.0.0.2/other/track1"},
        {"rtsp://127.0.0.1:8554/test/", "RTSP://127.0.0.2/x", "RTSP://127.0.0.2/x"},
        {"rtsp://127.0.0.1:8554/test/a", "/media/v", "rtsp://127.0.0.1:8554/media/v"},
        {"rtsp://127.0.0.1:8554", "/media/v", "rtsp://127.0.0.1:8554/media/v"},
        {"rtsp://127.0.0.1:8554", "track1", "rtsp://127.0.0.1:8554/track1"},
        {"rtsp://127.0.0.1/live?ch=1", "/v", "rtsp://127.0.0.1/v"},
        // A value that only looks like a scheme up to a character no scheme holds.
        {"rtsp://h/p/", "track=1:2", "rtsp://h/p/track=1:2"},
        {"rtsp://h/p/", "1stream:x", "rtsp://h/p/1stream:x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CControlUrl::Resolve(c.base, c.control), c.url) << c.base << " + " << c.control;
}

std::unique_ptr<CRtspMsg> ParseAnswer(std::string text)
{
    // The parser takes a mutable char pointer and an int length, so the copy passed by value is
    // parsed in place.
    CRtspMsgParser parser;
    int len = static_cast<int>(text.size());
    // The returned pointer is owned here; a failed parse gives null, which the test asserts
    // against.
    return std::unique_ptr<CRtspMsg>(parser.parse(&text[0], len));
}

TEST(ControlUrl, BaseFromDescribeAnswer)
{
    const std::string request = "rtsp://127.0.0.1:8554/test";
    struct Case {
        const char* headers;
        const char* base;
    };
    const Case cases[] = {
        {"Content-Base: rtsp://127.0.0.1:8554/test/\r\nContent-Location: rtsp://127.0.0.1/x/\r\n",
         "rtsp://127.0.0.1:8554/test/"},
        {"content-base: rtsp://127.0.0.1:8554/b;x=1/\r\n", "rtsp://127.0.0.1:8554/b;x=1/"},
        {"Content-Location: rtsp://127.0.0.1/x/\r\n", "rtsp://127.0.0.1/x/"},
        {"Content-Location: /loc/\r\n", "rtsp://127.0.0.1:8554/loc/"},
        {"", "rtsp://127.0.0.1:8554/test"},
        {"Content-Base: \r\n", "rtsp://127.0.0.1:8554/test"},
    };
    for (const Case& c : cases) {
        auto answer = ParseAnswer(std::string("RTSP/1.0 200 OK\r\nCSeq: 1\r\n") + c.headers + "\r\n");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(CControlUrl::Base(*answer, request), c.base) << c.headers;
    }
}

}  // namespace
