#include <gtest/gtest.h>

#include "rtspmsg/ZORURL.h"

namespace {

struct UrlCase {
    const char* url;
    const char* scheme;
    url_type type;
    const char* host;
    uint16_t port;
    const char* path;
    bool valid;
};

const UrlCase kCases[] = {
    {"rtsp://10.1.2.3/ch1/main", "rtsp", URL_RTSP, "10.1.2.3", 554, "/ch1/main", true},
    {"rtsp://10.1.2.3:8554", "rtsp", URL_RTSP, "10.1.2.3", 8554, "", true},
    {"http://10.1.2.3/x", "http", URL_HTTP, "10.1.2.3", 80, "/x", true},
    {"file:///tmp/a.mp4", "file", URL_FILE, "", 0, "/tmp/a.mp4", true},
    // Case-sensitive scheme: unknown, but host and path still split off.
    {"RTSP://10.1.2.3/x", "RTSP", URL_UNKNOWN, "10.1.2.3", 0, "/x", false},
    {"/tmp/a.mp4", "", URL_UNKNOWN, "", 0, "/tmp/a.mp4", false},
    {"", "", URL_UNKNOWN, "", 0, "", false},
    {"rtsps://h/x", "rtsps", URL_UNKNOWN, "h", 0, "/x", false},
    // An explicit colon suppresses the default port, even with no digits.
    {"rtsp://h:/x", "rtsp", URL_RTSP, "h", 0, "/x", true},
    {"rtsp://h:70000/x", "rtsp", URL_RTSP, "h", 4464, "/x", true},
    {"rtsp://h:554abc/x", "rtsp", URL_RTSP, "h", 554, "/x", true},
    {"rtsp://h: +99/x", "rtsp", URL_RTSP, "h", 99, "/x", true},
    {"rtsp://h:-1/x", "rtsp", URL_RTSP, "h", 65535, "/x", true},
    // Long digit runs wrap in 16 bits instead of overflowing (10^20 - 1 mod 2^16).
    {"rtsp://h:99999999999999999999/x", "rtsp", URL_RTSP, "h", 65535, "/x", true},
    // No user-info handling: the authority splits at its first colon.
    {"rtsp://admin:12pw@10.1.2.3/s", "rtsp", URL_RTSP, "admin", 12, "/s", true},
    {"rtsp://admin:pw@10.1.2.3:554/s", "rtsp", URL_RTSP, "admin", 0, "/s", true},
    // Query and fragment are ordinary path text; only the first "://" counts.
    {"rtsp://h/a?b=c#d://e", "rtsp", URL_RTSP, "h", 554, "/a?b=c#d://e", true},
    {"rtsp://[::1]:554/x", "rtsp", URL_RTSP, "[", 0, "/x", true},
    // A line break would end the request line early: split, but not valid.
    {"rtsp://h/x\r\nX-A: 1", "rtsp", URL_RTSP, "h", 554, "/x\r\nX-A: 1", false},
    {"rtsp://h/x\n", "rtsp", URL_RTSP, "h", 554, "/x\n", false},
    {"rtsp://h\r/x", "rtsp", URL_RTSP, "h\r", 554, "/x", false},
};

TEST(ZORURL, SplitsAndClassifies)
{
    for (const UrlCase& c : kCases) {
        SCOPED_TRACE(c.url);
        CZORURL u(c.url);
        EXPECT_EQ(u.m_url, c.url);
        EXPECT_EQ(u.m_scheme, c.scheme);
        EXPECT_EQ(u.m_type, c.type);
        EXPECT_EQ(u.m_host, c.host);
        EXPECT_EQ(u.m_port, c.port);
        EXPECT_EQ(u.m_path, c.path);
        EXPECT_EQ(u.m_valid, c.valid);
    }
}

TEST(ZORURL, NullIsAnInvalidEmptyUrl)
{
    CZORURL u(nullptr);
    EXPECT_EQ(u.m_url, "");
    EXPECT_FALSE(u.m_valid);
    EXPECT_EQ(u.m_type, URL_UNKNOWN);
}

}  // namespace
