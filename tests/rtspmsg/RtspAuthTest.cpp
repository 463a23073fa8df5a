/*
 * Drives CRtspAuth with 401 answers parsed by CRtspMsgParser. TakeChallenges reads the
 * WWW-Authenticate headers and returns whether a scheme is now in force. Authorization then builds
 * the header value for a method and URI, or an empty string when nothing is in force. A fixed
 * client-nonce source makes Digest responses repeatable, so they can be matched against known
 * hashes. The tests cover the Digest and Basic forms, which scheme wins, which challenges clear
 * the state, and how a challenge that arrives after credentials went out is treated.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rtspmsg/RtspAuth.h"
#include "rtspmsg/RtspMsg.h"
#include "rtspmsg/RtspMsgParser.h"

namespace {

// Builds a 401 answer with CSeq 2, the given header lines and a closing empty line, then parses
// it; the returned pointer owns the message.
std::unique_ptr<CRtspMsg> Answer401(const std::string& headers)
{
    // Each header string already ends in CR LF, so the appended one closes the header block; an
    // empty string gives an answer with only CSeq.
    std::string text = "RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\n" + headers + "\r\n";
    CRtspMsgParser parser;
    int len = static_cast<int>(text.size());
    // len is a variable because parse writes the consumed length back into it.
    return std::unique_ptr<CRtspMsg>(parser.parse(&text[0], len));
}

// Offers qop auth and auth-int, plus an opaque value that the answer must echo.
const char kRfcChallenge[] =
    "WWW-Authenticate: Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
    "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"\r\n";

// A Digest challenge without qop or opaque; the DigestVariants case for it expects nothing after
// the response field, so no nc or cnonce is sent.
const char kGstDigest[] = "WWW-Authenticate: Digest realm=\"GStreamer RTSP Server\", nonce=\"2eae889103f60ffe\"\r\n";

// The example of RFC 2617, section 3.5.
TEST(RtspAuth, Rfc2617DigestExample)
{
    CRtspAuth auth("Mufasa", "Circle Of Life");
    // A fixed client nonce makes both the cnonce field and the response hash predictable.
    auth.SetClientNonceSource([] { return std::string("0a4f113b"); });
    ASSERT_TRUE(auth.TakeChallenges(*Answer401(kRfcChallenge)));
    EXPECT_TRUE(auth.IsDigest());
    // From the offered list, qop=auth is chosen. The nonce count starts at 00000001 on the first
    // use of a nonce.
    EXPECT_EQ(auth.Authorization("GET", "/dir/index.html"),
              "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
              "uri=\"/dir/index.html\", response=\"6629fae49393a05397450978507c4ef1\", "
              "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", qop=auth, nc=00000001, cnonce=\"0a4f113b\"");
    // The next request with the same nonce counts it again.
    const std::string second = auth.Authorization("GET", "/dir/index.html");
    // Between the two calls only nc changes, but nc is part of the hash when qop is used, so the
    // response differs.
    EXPECT_NE(second.find("response=\"15b6bb427e3fecd23a43cb702ce447d5\""), std::string::npos) << second;
    EXPECT_NE(second.find("nc=00000002"), std::string::npos);
}

TEST(RtspAuth, DigestVariants)
{
    struct Case {
        const char* name;
        std::string header;
        const char* user;
        const char* password;
        const char* method;
        const char* uri;
        // Authorization is called this many times, so the nonce count in the last value equals
        // uses.
        int uses;  // values built with the nonce
        const char* response;
        const char* tail;  // what follows the response
    };
    const Case cases[] = {
        {"no qop, as GStreamer's server asks", kGstDigest, "user", "password", "DESCRIBE", "rtsp://127.0.0.1:8554/h264", 1,
         "85c65126f4d3d884120a08fc60492309", ""},
        {"MD5-sess with qop, second use of the nonce",
         "WWW-Authenticate: Digest realm=\"testrealm@host.com\", qop=auth, algorithm=MD5-sess, "
         "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\"\r\n",
         "Mufasa", "Circle Of Life", "GET", "/dir/index.html", 2, "d16df0df0d92cef8935129145e21b5e1",
         ", algorithm=MD5-sess, qop=auth, nc=00000002, cnonce=\"0a4f113b\""},
        {"quotes in the user name are escaped, the hash uses it unescaped",
         "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n", "a\"b", "p", "OPTIONS", "*", 1,
         "49f92f66037e45989926cea0fc5132e4", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRtspAuth auth(c.user, c.password);
        auth.SetClientNonceSource([] { return std::string("0a4f113b"); });
        ASSERT_TRUE(auth.TakeChallenges(*Answer401(c.header)));
        std::string value;
        // Only the last value is kept, after nc has advanced uses times.
        for (int i = 0; i < c.uses; ++i)
            value = auth.Authorization(c.method, c.uri);
        const std::string expect = std::string("response=\"") + c.response + "\"" + c.tail;
        ASSERT_GE(value.size(), expect.size());
        // Only the ending is compared; the leading fields are left to other checks.
        EXPECT_EQ(value.substr(value.size() - expect.size()), expect) << value;
    }
    CRtspAuth quoted("a\"b", "p");
    // The realm arrives with an escaped backslash.
    ASSERT_TRUE(quoted.TakeChallenges(*Answer401("WWW-Authenticate: Digest realm=\"r\\\\x\", nonce=\"n\"\r\n")));
    const std::string value = quoted.Authorization("OPTIONS", "*");
    // The realm goes back with the same escaping, and the quote in the user name is escaped with a
    // backslash.
    EXPECT_EQ(value.rfind("Digest username=\"a\\\"b\", realm=\"r\\\\x\", nonce=\"n\", uri=\"*\"", 0), 0u) << value;
}

TEST(RtspAuth, BasicAndChoice)
{
    CRtspAuth auth("Aladdin", "open sesame");
    // Before any challenge, nothing is in force and Authorization returns an empty string.
    EXPECT_FALSE(auth.Active());
    EXPECT_EQ(auth.Authorization("DESCRIBE", "rtsp://h/x"), "");
    ASSERT_TRUE(auth.TakeChallenges(*Answer401("WWW-Authenticate: Basic realm=\"GStreamer RTSP Server\"\r\n")));
    EXPECT_EQ(auth.Authorization("DESCRIBE", "rtsp://h/x"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");

    // Digest is preferred whichever header or position offers it.
    for (const char* headers : {"WWW-Authenticate: Basic realm=\"r\"\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n",
                                "www-authenticate: Digest realm=\"r\", nonce=\"n\", Basic realm=\"r\"\r\n"}) {
        CRtspAuth both("u", "p");
        ASSERT_TRUE(both.TakeChallenges(*Answer401(headers))) << headers;
        EXPECT_TRUE(both.IsDigest()) << headers;
    }
    // A Digest this client cannot answer leaves Basic.
    for (const char* digest : {"Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256", "Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"",
                               "Digest realm=\"r\""}) {
        // Each of these Digest offers is skipped: an unsupported algorithm, qop with only
        // auth-int, and no nonce. The Basic offer after it is taken instead.
        CRtspAuth fallback("u", "p");
        const std::string headers = std::string("WWW-Authenticate: ") + digest + "\r\nWWW-Authenticate: Basic realm=\"r\"\r\n";
        ASSERT_TRUE(fallback.TakeChallenges(*Answer401(headers))) << digest;
        EXPECT_FALSE(fallback.IsDigest()) << digest;
    }
}

TEST(RtspAuth, RefusalsLeaveNoChallenge)
{
    struct Case {
        const char* name;
        const char* user;
        std::string headers;
    };
    const Case cases[] = {
        {"no challenge", "u", ""},
        {"unknown scheme only", "u", "WWW-Authenticate: Negotiate abc==\r\n"},
        {"malformed challenge", "u", "WWW-Authenticate: Digest realm=\"r\r\n"},
        {"no user", "", "WWW-Authenticate: Basic realm=\"r\"\r\n"},
        {"colon in a Basic user", "a:b", "WWW-Authenticate: Basic realm=\"r\"\r\n"},
        {"control byte in the user", "a\rb", "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRtspAuth auth(c.user, "p");
        // Taking Basic first, where the user allows it, shows that a refused challenge also clears
        // a scheme that was already in force.
        auth.TakeChallenges(*Answer401("WWW-Authenticate: Basic realm=\"first\"\r\n"));  // in force where it can be
        EXPECT_FALSE(auth.TakeChallenges(*Answer401(c.headers)));
        EXPECT_FALSE(auth.Active());
        EXPECT_EQ(auth.Authorization("DESCRIBE", "rtsp://h/x"), "");
    }
}

// A challenge after the credentials went out means they were refused, even
// with a new nonce (GStreamer's server sends one with every 401); only a
// Digest challenge marked stale is answered again, counting its nonce afresh.
TEST(RtspAuth, ChallengeAfterCredentialsMeansRefused)
{
    CRtspAuth digest("user", "wrong");
    ASSERT_TRUE(digest.TakeChallenges(*Answer401(kGstDigest)));
    ASSERT_TRUE(digest.TakeChallenges(*Answer401(kGstDigest)));  // nothing was sent yet
    // Sending credentials marks them as out, so any later challenge is judged as a refusal.
    digest.Authorization("DESCRIBE", "rtsp://127.0.0.1/h264");
    // Refused even though the realm and nonce differ from the first challenge.
    EXPECT_FALSE(digest.TakeChallenges(*Answer401(kRfcChallenge)));
    EXPECT_FALSE(digest.Active());

    CRtspAuth stale("Mufasa", "Circle Of Life");
    stale.SetClientNonceSource([] { return std::string("0a4f113b"); });
    ASSERT_TRUE(stale.TakeChallenges(*Answer401(kGstDigest)));
    stale.Authorization("GET", "/dir/index.html");
    std::string again = kRfcChallenge;
    // Puts stale=TRUE just before the final CR LF of the header line.
    again.insert(again.size() - 2, ", stale=TRUE");
    ASSERT_TRUE(stale.TakeChallenges(*Answer401(again)));
    // This equals the first response of the RFC example, so the count restarted at nc=00000001 for
    // the new nonce.
    EXPECT_NE(stale.Authorization("GET", "/dir/index.html").find("response=\"6629fae49393a05397450978507c4ef1\""),
              std::string::npos);

    CRtspAuth basic("user", "wrong");
    ASSERT_TRUE(basic.TakeChallenges(*Answer401("WWW-Authenticate: Basic realm=\"r\"\r\n")));
    basic.Authorization("DESCRIBE", "rtsp://127.0.0.1/h264");
    // Basic is also refused when the same challenge comes back after sending.
    EXPECT_FALSE(basic.TakeChallenges(*Answer401("WWW-Authenticate: Basic realm=\"r\"\r\n")));
}

// Nothing the authentication path does writes the password, right or wrong.
TEST(RtspAuth, PasswordNeverPrinted)
{
    const std::string password = "s3cret-Pw";
    // Both streams are captured across every path, including the malformed challenge and the empty
    // header set.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::string values;
    for (const std::string& headers : {std::string(kGstDigest), std::string(kRfcChallenge),
                                       std::string("WWW-Authenticate: Basic realm=\"r\"\r\n"),
                                       std::string("WWW-Authenticate: Digest realm=\"broken\r\n"), std::string()}) {
        CRtspAuth auth("user", password);
        auth.TakeChallenges(*Answer401(headers));
        values += auth.Authorization("DESCRIBE", "rtsp://127.0.0.1/h264");
        // A second challenge after sending exercises the refusal path as well.
        auth.TakeChallenges(*Answer401(headers));
    }
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find(password), std::string::npos);
    EXPECT_EQ(values.find(password), std::string::npos);  // only hashed or encoded
}

}  // namespace
