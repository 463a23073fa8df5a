/*
 * Tests CAuthChallenge::ParseList, which splits one authentication header value into challenges,
 * each with a scheme, an optional token68 and named parameters. Describe renders a parsed list as
 * text so each case can be compared in one string, and the case-insensitive Is and Param look-ups
 * are checked on a parsed result. Refused input covers syntax errors, CR/LF inside a value and
 * each of the three bounds, and failure must leave the caller's list untouched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtspmsg/AuthChallenge.h"

namespace {

// Renders each challenge as "[scheme token68 name=<value>...]"; the angle brackets make empty
// values visible.
std::string Describe(const std::vector<CAuthChallenge>& list)
{
    std::string text;
    for (const CAuthChallenge& c : list) {
        text += "[" + c.m_scheme;
        if (!c.m_token68.empty())
            text += " " + c.m_token68;
        for (const auth_param& p : c.m_params)
            text += " " + p.name + "=<" + p.value + ">";
        text += "]";
    }
    return text;
}

TEST(AuthChallenge, ParsesLists)
{
    struct Case {
        const char* text;
        const char* parsed;
    };
    const Case cases[] = {
        {"Basic realm=\"GStreamer RTSP Server\"", "[Basic realm=<GStreamer RTSP Server>]"},
        {"Digest realm=\"GStreamer RTSP Server\", nonce=\"2eae889103f60ffe\"",
         "[Digest realm=<GStreamer RTSP Server> nonce=<2eae889103f60ffe>]"},
        {"Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
         "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"",
         "[Digest realm=<testrealm@host.com> qop=<auth,auth-int> nonce=<dcd98b7102dd2f0e8b11d0f600bfb0c093> "
         "opaque=<5ccc069c403ebaf9f0171e9517f40e41>]"},
        // Several challenges in one value, the commas between them and their parameters.
        {"Basic realm=\"a, b\", Digest realm=\"r\",nonce=n1 ,algorithm=MD5, stale=TRUE",
         "[Basic realm=<a, b>][Digest realm=<r> nonce=<n1> algorithm=<MD5> stale=<TRUE>]"},
        {"Negotiate, Basic realm=x", "[Negotiate][Basic realm=<x>]"},
        {"Negotiate YII+/w==, Basic realm=x", "[Negotiate YII+/w==][Basic realm=<x>]"},
        {"Bearer", "[Bearer]"},
        // A word and '=' padding alone after the scheme is its token.
        {"Digest realm=", "[Digest realm=]"},
        // Escapes in quoted strings; blanks around '='.
        {"Digest realm=\"a \\\"q\\\" \\\\ b\", nonce = \"x\"", "[Digest realm=<a \"q\" \\ b> nonce=<x>]"},
        {"Digest realm=\"\", nonce=\"n\"", "[Digest realm=<> nonce=<n>]"},
        {"", ""},
        {" , ,", ""},
    };
    for (const Case& c : cases) {
        std::vector<CAuthChallenge> list;
        EXPECT_TRUE(CAuthChallenge::ParseList(c.text, list)) << c.text;
        EXPECT_EQ(Describe(list), c.parsed) << c.text;
    }
    std::vector<CAuthChallenge> list;
    // Scheme and parameter names match regardless of case; Param gives nullptr for an absent name.
    ASSERT_TRUE(CAuthChallenge::ParseList("Digest REALM=\"r\", Nonce=n", list));
    ASSERT_TRUE(list[0].Is("digest"));
    ASSERT_NE(list[0].Param("realm"), nullptr);
    EXPECT_EQ(*list[0].Param("NONCE"), "n");
    EXPECT_EQ(list[0].Param("opaque"), nullptr);
}

TEST(AuthChallenge, RefusesMalformedAndOverBounds)
{
    std::string manyParams = "Digest a0=1";
    // a0 plus kMaxParams more gives kMaxParams + 1 parameters, one over the bound.
    for (size_t i = 1; i <= CAuthChallenge::kMaxParams; ++i)
        manyParams += ", a" + std::to_string(i) + "=1";
    std::string manyChallenges;
    // i runs from 0 to kMaxChallenges inclusive, giving one challenge over the bound.
    for (size_t i = 0; i <= CAuthChallenge::kMaxChallenges; ++i)
        manyChallenges += "Basic realm=x, ";
    // The value alone holds kMaxText bytes, so the whole text exceeds kMaxText.
    const std::string longValue = "Basic realm=\"" + std::string(CAuthChallenge::kMaxText, 'x') + "\"";
    const std::string cases[] = {
        "Digest realm=\"unterminated",
        "Digest realm=\"ends in escape\\",
        "Digest nonce=\"n\", realm=",
        "Digest realm=, nonce=x",
        "Digest realm=\"a\" nonce=\"b\"",
        "Digest realm=\"line\r\nInjected: x\"",
        "\"quoted\" realm=x",
        "Digest realm=x;y",
        manyParams,
        manyChallenges,
        longValue,
    };
    for (const std::string& text : cases) {
        // A pre-filled entry shows that a refused parse neither clears nor appends to the output.
        std::vector<CAuthChallenge> list(1);
        list[0].m_scheme = "Held";
        EXPECT_FALSE(CAuthChallenge::ParseList(text, list)) << text;
        ASSERT_EQ(list.size(), 1u) << text;
        EXPECT_EQ(list[0].m_scheme, "Held");
    }
}

}  // namespace
