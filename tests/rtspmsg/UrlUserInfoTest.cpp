#include <gtest/gtest.h>

#include "rtspmsg/UrlUserInfo.h"
#include "rtspmsg/ZORURL.h"

namespace {

TEST(UrlUserInfo, SplitsAndDecodes)
{
    struct Case {
        const char* url;
        bool valid;
        bool hasUser;
        const char* user;
        const char* password;
        const char* stripped;
    };
    const Case cases[] = {
        {"rtsp://user:pass@127.0.0.1:8554/h264", true, true, "user", "pass", "rtsp://127.0.0.1:8554/h264"},
        {"rtsp://admin@127.0.0.1/x", true, true, "admin", "", "rtsp://127.0.0.1/x"},
        {"rtsp://admin:@127.0.0.1", true, true, "admin", "", "rtsp://127.0.0.1"},
        {"rtsp://a%40b:p%3Aw%25d%20x@h/p", true, true, "a@b", "p:w%d x", "rtsp://h/p"},
        // An unescaped '@' or ':' in the password: the last '@' of the authority ends it.
        {"rtsp://u:p@ss:w@h:554/p", true, true, "u", "p@ss:w", "rtsp://h:554/p"},
        // An '@' in the path is not user information.
        {"rtsp://h/a@b", true, false, "", "", "rtsp://h/a@b"},
        {"rtsp://h?x=a@b", true, false, "", "", "rtsp://h?x=a@b"},
        {"rtsp://127.0.0.1/x", true, false, "", "", "rtsp://127.0.0.1/x"},
        {"/no/scheme@x", true, false, "", "", "/no/scheme@x"},
        {"rtsp://:pw@h/x", true, false, "", "pw", "rtsp://h/x"},
        {"rtsp://u:%ff%0d@h/x", true, true, "u", "\xff\r", "rtsp://h/x"},
        // Malformed escapes, NUL, and control bytes in the user are refused.
        {"rtsp://u%zz:p@h/x", false, false, "", "", "rtsp://h/x"},
        {"rtsp://u:p%4@h/x", false, false, "", "", "rtsp://h/x"},
        {"rtsp://u:p%@h/x", false, false, "", "", "rtsp://h/x"},
        {"rtsp://u:p%00@h/x", false, false, "", "", "rtsp://h/x"},
        {"rtsp://u%0d%0aX:p@h/x", false, false, "", "", "rtsp://h/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CUrlUserInfo info(c.url);
        EXPECT_EQ(info.m_valid, c.valid);
        EXPECT_EQ(info.m_hasUser, c.hasUser);
        EXPECT_EQ(info.m_user, c.user);
        EXPECT_EQ(info.m_password, c.password);
        EXPECT_EQ(info.m_url, c.stripped);
    }
    CUrlUserInfo none(nullptr);
    EXPECT_EQ(none.m_url, "");
    EXPECT_FALSE(none.m_hasUser);
}

// The stripped URL is what the host and port are read from.
TEST(UrlUserInfo, StrippedUrlGivesHostAndPort)
{
    CUrlUserInfo info("rtsp://user:12pass@127.0.0.1:8554/h264");
    CZORURL url(info.m_url.c_str());
    EXPECT_EQ(url.m_host, "127.0.0.1");
    EXPECT_EQ(url.m_port, 8554);
    EXPECT_EQ(url.m_path, "/h264");
}

}  // namespace
