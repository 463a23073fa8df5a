/*
 * Checks rtspmsg::Base64Encode against the standard test strings, including one, two and three
 * padding cases.
 */
#include <gtest/gtest.h>

#include <string>

#include "rtspmsg/Base64.h"

namespace {

TEST(Base64, Rfc4648Vectors)
{
    const char* const cases[][2] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rtspmsg::Base64Encode(c[0]), c[1]);
    // The explicit length keeps the trailing NUL byte.
    EXPECT_EQ(rtspmsg::Base64Encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

}  // namespace
