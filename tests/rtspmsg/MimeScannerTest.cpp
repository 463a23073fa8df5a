#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtspmsg/MimeScanner.h"
#include "rtspmsg/MimeStream.h"

namespace {

// A scanner over its own copy of `text`, checking that every slice lies
// inside the scanned bytes.
class Scan {
public:
    explicit Scan(const std::string& text) : m_buf(text), m_stream(&m_buf[0], static_cast<int>(m_buf.size())), m_scanner(m_stream) {}

    // "text|type" for a token, "null|type" without a value.
    std::string Next(const char* delims)
    {
        const CMimeToken t = m_scanner.next_token(delims);
        std::string shown = t.value == nullptr ? "null" : t.text();
        if (t.value != nullptr) {
            EXPECT_GE(t.value, m_buf.data());
            EXPECT_LE(t.value + t.length, m_buf.data() + m_buf.size());
        }
        return shown + "|" + std::to_string(static_cast<int>(t.type));
    }
    int Pos() const { return m_stream.pos; }
    CMimeStream& Stream() { return m_stream; }

private:
    std::string m_buf;
    CMimeStream m_stream;
    CMimeScanner m_scanner;
};

const char* const kWord = nullptr;

TEST(MimeScanner, WordMode)
{
    Scan s("RTSP/1.0 200 OK\r\n");
    EXPECT_EQ(s.Next(kWord), "RTSP/1.0|32");
    EXPECT_EQ(s.Next(kWord), "200|32");
    EXPECT_EQ(s.Next(kWord), "OK|13");
    EXPECT_EQ(s.Next(kWord), "null|10");  // CR LF is one line end
    EXPECT_EQ(s.Next(kWord), "null|-1");

    // A stopping first character stays unread: the same token again.
    Scan colon(": x");
    EXPECT_EQ(colon.Next(kWord), "|58");
    EXPECT_EQ(colon.Pos(), 0);
    EXPECT_EQ(colon.Next(kWord), "|58");

    struct Case {
        const char* text;
        const char* token;
    } cases[] = {
        {"a=b", "a|61"}, {"a;b", "a|59"}, {"a,b", "a|44"}, {"a-b", "a|45"}, {"a\tb", "a|9"},
        {"\x7f", "|127"}, {"ab\x01", "ab|1"}, {"\xc3\xa9t\xc3\xa9 x", "\xc3\xa9t\xc3\xa9|32"},
        {"\n\r", "null|10"}, {"\r", "null|10"},
        {"ab\xff" "cd", "ab|-1"}, {"\xff", "null|-1"},
        {"a\\\"b c", "a\\\"b|32"},
    };
    for (const Case& c : cases) {
        Scan t(c.text);
        EXPECT_EQ(t.Next(kWord), c.token) << c.text;
    }
    Scan nul(std::string("ab\0cd", 5));
    EXPECT_EQ(nul.Next(kWord), "ab|0");
}

TEST(MimeScanner, QuotedWordsSliceTheirInside)
{
    struct Case {
        const char* text;
        const char* token;
    } cases[] = {
        {"\"a b;c\" x", "a b;c|32"},
        {"\"a\\\"b\"", "a\\\"b|-1"},  // escape kept as written
        {"\"\"", "|-1"},
        {"\"open", "open|-1"},  // unterminated: up to the end of the data
        {"\"", "|-1"},
        {"\"ab\xff", "ab|-1"},
    };
    for (const Case& c : cases) {
        Scan t(c.text);
        EXPECT_EQ(t.Next(kWord), c.token) << c.text;
    }
}

TEST(MimeScanner, DelimiterMode)
{
    Scan cseq("CSeq: 5\r\n");
    EXPECT_EQ(cseq.Next(":"), "CSeq|58");
    EXPECT_EQ(cseq.Next("\n"), "5|10");
    EXPECT_EQ(cseq.Pos(), 9);  // line end consumed

    Scan list("a, b");
    EXPECT_EQ(list.Next(","), "a|44");
    EXPECT_EQ(list.Next(","), "b|-1");
    EXPECT_EQ(list.Next(","), "null|-1");

    struct Case {
        const char* text;
        const char* delims;
        const char* token;
    } cases[] = {
        {"\r\n", "\n", "|10"},
        {"Session :12", ":", "Session |58"},
        {"a b \r\nc", "\n", "a b |10"},
        {"x\n\ry", "\n", "x|10"},
        {"x\ry", "\n", "x|10"},
        {"x\r", "\n", "x|10"},
        {"x\r\n", "\n", "x|10"},
        {"ab\xff" "cd", "\n", "ab|-1"},
        {"k=v;w", ";=", "k|61"},
        {"a\nb", "\n\r", "a|10"},  // a line end in the set changes nothing for LF
    };
    for (const Case& c : cases) {
        Scan t(c.text);
        EXPECT_EQ(t.Next(c.delims), c.token) << c.text;
    }
    Scan nul(std::string("ab\0cd\r\n", 7));
    EXPECT_EQ(nul.Next("\n"), "ab|0");
    EXPECT_EQ(nul.Next("\n"), "cd|10");

    // A 0xFF byte is never consumed: every later read is the end.
    Scan ff("ab\xff" "cd");
    EXPECT_EQ(ff.Next("\n"), "ab|-1");
    EXPECT_EQ(ff.Pos(), 2);
    EXPECT_EQ(ff.Next("\n"), "null|-1");
    EXPECT_EQ(ff.Next(kWord), "null|-1");
}

TEST(MimeScanner, FoldedLinesSliceTheirRawSpan)
{
    struct Case {
        const char* text;
        const char* token;
        const char* next;
    } cases[] = {
        {"a\r\n  b\r\nc", "a\r\n  b|10", "c|-1"},
        {"a\n\t b", "a\n\t b|-1", "null|-1"},
        {"a\r b\r\n", "a\r b|10", "null|-1"},     // CR then a blank folds
        {"a\n b\n\rc", "a\n b|10", "c|-1"},
        {"\r\n b\r\n", "|10", "b|10"},           // nothing before the line end: no fold
    };
    for (const Case& c : cases) {
        Scan t(c.text);
        EXPECT_EQ(t.Next("\n"), c.token) << c.text;
        EXPECT_EQ(t.Next("\n"), c.next) << c.text;
    }
}

TEST(MimeStream, Reads)
{
    std::string bytes = "ab\x80" "cd\xff";
    CMimeStream s(&bytes[0], static_cast<int>(bytes.size()));
    EXPECT_EQ(s.peek(), 'a');
    EXPECT_EQ(s.read(), 'a');
    char out[8] = {};
    EXPECT_EQ(s.read(out, 8), 1);  // 'b', then 0x80 consumed but not copied
    EXPECT_EQ(out[0], 'b');
    EXPECT_EQ(s.pos, 3);
    EXPECT_EQ(s.read(out, 1), 1);
    EXPECT_EQ(s.read(out, 8), 1);  // stops before 0xFF
    EXPECT_EQ(s.read(), -1);
    EXPECT_EQ(s.pos, 5);
    EXPECT_EQ(s.read(out, 8), 0);

    std::string high = "\xfe";
    CMimeStream h(&high[0], 1);
    EXPECT_EQ(h.read(), static_cast<signed char>(0xfe));
    EXPECT_EQ(h.read(), -1);
}

}  // namespace
