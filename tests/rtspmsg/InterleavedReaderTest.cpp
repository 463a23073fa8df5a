/*
 * Tests CInterleavedReader, which splits one byte stream holding RTSP messages and '$'-framed
 * binary frames (a channel byte and a two-byte big-endian length). Each call to Next yields
 * kMessage (taken with TakeMessage), kFrame (read with Channel and Payload), kNeedMore or
 * kMalformed. The helpers build frames and a mixed stream with its expected unit texts, then Feed
 * appends pieces and drains after each one. The tests cover the whole stream, every prefix and
 * every split, a long stream written through Space and Commit, inclusive size bounds, and a
 * malformed verdict that persists until Reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rtspmsg/InterleavedReader.h"
#include "rtspmsg/RtspMsg.h"
#include "rtspmsg/RtspResponse.h"

namespace {

using Step = CInterleavedReader::Step;

std::string Frame(uint8_t channel, const std::string& payload)
{
    std::string f = "$";
    f += static_cast<char>(channel);
    // High length byte first: a 300-byte payload gives 0x01 0x2C. Callers keep payloads at 65535
    // bytes or less.
    f += static_cast<char>(payload.size() >> 8);
    f += static_cast<char>(payload.size() & 0xff);
    return f + payload;
}

// A payload whose bytes tell where they came from, '$' and line ends included.
std::string Payload(size_t size, unsigned seed)
{
    std::string p(size, '\0');
    for (size_t i = 0; i < size; ++i)
        p[i] = static_cast<char>((i * 31 + seed * 7) & 0xff);
    return p;
}

const std::string kSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=x\r\nm=video 0 RTP/AVP 96\r\na=control:stream=0\r\n";

// Content-Length is computed from kSdp, so it stays correct if the SDP changes.
const std::string kDescribeAnswer = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Type: application/sdp\r\n"
                                    "Content-Base: rtsp://127.0.0.1:8554/h264/\r\nContent-Length: " +
                                    std::to_string(kSdp.size()) + "\r\n\r\n" + kSdp;

// One unit as the reader gives it: "M<status or method>:<cseq>:<body>" or
// "F<channel>:<payload>".
std::string Describe(CInterleavedReader& reader, Step step)
{
    if (step == Step::kFrame)
        return "F" + std::to_string(reader.Channel()) + ":" +
               std::string(reinterpret_cast<const char*>(reader.Payload()), reader.PayloadSize());
    std::unique_ptr<CRtspMsg> msg = reader.TakeMessage();
    // Answers show their status code and requests their method's enum value.
    std::string kind = dynamic_cast<CRtspResponse*>(msg.get()) != nullptr
                           ? std::string(static_cast<CRtspResponse*>(msg.get())->Code())
                           : std::to_string(msg->m_method);
    // The body is shown using m_contentLength, so it may hold any byte.
    return "M" + kind + ":" + std::to_string(msg->m_cseq) + ":" +
           (msg->m_content != nullptr ? std::string(msg->m_content, static_cast<size_t>(msg->m_contentLength)) : "");
}

// Takes every complete unit; returns the step that ended the run.
Step Drain(CInterleavedReader& reader, std::vector<std::string>& units)
{
    for (;;) {
        const Step step = reader.Next();
        // kNeedMore or kMalformed ends the run and is returned to the caller.
        if (step != Step::kMessage && step != Step::kFrame)
            return step;
        units.push_back(Describe(reader, step));
    }
}

// Feeds `text` cut at the given points, draining after each piece.
std::vector<std::string> Feed(const std::string& text, const std::vector<size_t>& cuts, Step& last)
{
    CInterleavedReader reader;
    std::vector<std::string> units;
    size_t at = 0;
    // The cuts must be ascending; the end of the text closes the last piece, and a cut of 0 makes
    // the first piece empty.
    std::vector<size_t> ends = cuts;
    ends.push_back(text.size());
    for (size_t end : ends) {
        // Append must accept the whole piece.
        EXPECT_EQ(reader.Append(text.data() + at, end - at), end - at);
        at = end;
        last = Drain(reader, units);
    }
    return units;
}

struct Stream {
    std::string bytes;
    std::vector<std::string> units;
};

// Answers and frames sharing a connection: a body holding '$' and blank
// lines, frames holding line ends and '$', an empty frame, a request from
// the server, line ends between units, a lower-case length header.
Stream MixedStream()
{
    Stream s;
    auto frame = [&s](uint8_t channel, const std::string& payload) {
        s.bytes += Frame(channel, payload);
        s.units.push_back("F" + std::to_string(channel) + ":" + payload);
    };
    // A frame at the very start, before any message.
    frame(0, Payload(40, 1));
    s.bytes += kDescribeAnswer;
    s.units.push_back("M200:1:" + kSdp);
    frame(1, "$\r\n\r\nRTSP/1.0 200 OK\r\n\r\n");
    frame(0, "");
    // A line end between units must be skipped.
    s.bytes += "\r\nRTSP/1.0 200 OK\r\nCSeq: 7\r\nSession: 1234;timeout=10\r\n\r\n";
    s.units.push_back("M200:7:");
    frame(2, Payload(300, 2));
    // The length header is lower case with extra blanks around 5, and its five-byte body holds '$'
    // and a blank line.
    s.bytes += "GET_PARAMETER rtsp://127.0.0.1/x RTSP/1.0\r\nCSeq: 3\r\ncontent-length:  5 \r\n\r\n$\r\n\r\n";
    s.units.push_back("M" + std::to_string(RTSP_GET_PARAMETER) + ":3:$\r\n\r\n");
    // A lone LF before the next frame.
    s.bytes += "\n";
    frame(255, Payload(1, 3));
    return s;
}

TEST(InterleavedReader, MixedStreamWhole)
{
    const Stream s = MixedStream();
    // Starting from kMalformed makes the check fail if Drain never ran.
    Step last = Step::kMalformed;
    EXPECT_EQ(Feed(s.bytes, {}, last), s.units);
    EXPECT_EQ(last, Step::kNeedMore);
}

// Any prefix gives the units it holds whole, in order, and then asks for
// more: never a malformed verdict, never a half unit.
TEST(InterleavedReader, EveryPrefix)
{
    const Stream s = MixedStream();
    // n runs from the empty prefix up to the whole stream.
    for (size_t n = 0; n <= s.bytes.size(); ++n) {
        Step last = Step::kMalformed;
        const std::vector<std::string> units = Feed(s.bytes.substr(0, n), {}, last);
        ASSERT_EQ(last, Step::kNeedMore) << "prefix " << n;
        ASSERT_LE(units.size(), s.units.size());
        ASSERT_TRUE(std::equal(units.begin(), units.end(), s.units.begin())) << "prefix " << n;
    }
}

TEST(InterleavedReader, EverySplit)
{
    const Stream s = MixedStream();
    for (size_t cut = 0; cut <= s.bytes.size(); ++cut) {
        Step last = Step::kMalformed;
        ASSERT_EQ(Feed(s.bytes, {cut}, last), s.units) << "split at " << cut;
        ASSERT_EQ(last, Step::kNeedMore);
    }
    // Every byte fed on its own.
    std::vector<size_t> everyByte;
    for (size_t cut = 1; cut < s.bytes.size(); ++cut)
        everyByte.push_back(cut);
    Step last = Step::kMalformed;
    EXPECT_EQ(Feed(s.bytes, everyByte, last), s.units);
}

// Many frames of every size up to the largest, received in pieces that
// never line up with them, all come out whole and in order.
TEST(InterleavedReader, LongStreamThroughTheBuffer)
{
    std::string bytes;
    std::vector<std::string> payloads;
    for (unsigned i = 0; i < 400; ++i) {
        // Frame 100 has the largest payload; the others vary from 0 to 8999 bytes, and frame 0 is
        // empty.
        const size_t size = i == 100 ? 65535 : (i * 997) % 9000;
        payloads.push_back(Payload(size, i));
        bytes += Frame(static_cast<uint8_t>(i % 4), payloads.back());
        if (i % 50 == 0)
            bytes += kDescribeAnswer;
    }
    CInterleavedReader reader;
    size_t at = 0;
    size_t frames = 0;
    size_t messages = 0;
    while (at < bytes.size()) {
        size_t room = 0;
        // Space gives room in the reader's own buffer, and Commit makes the n written bytes count;
        // the room must never run out while units are drained.
        char* space = reader.Space(room);
        ASSERT_GT(room, 0u);
        // The cap keeps the piece boundaries drifting across frame and message boundaries.
        const size_t n = std::min({room, bytes.size() - at, static_cast<size_t>(7919)});
        memcpy(space, bytes.data() + at, n);
        reader.Commit(n);
        at += n;
        for (Step step = reader.Next(); step != Step::kNeedMore; step = reader.Next()) {
            ASSERT_NE(step, Step::kMalformed);
            if (step == Step::kMessage) {
                EXPECT_EQ(Describe(reader, step), "M200:1:" + kSdp);
                ++messages;
                continue;
            }
            ASSERT_LT(frames, payloads.size());
            ASSERT_EQ(reader.Channel(), frames % 4);
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(reader.Payload()), reader.PayloadSize()), payloads[frames]);
            ++frames;
        }
    }
    EXPECT_EQ(frames, payloads.size());
    EXPECT_EQ(messages, 8u);
    // Nothing remains buffered once the stream has been consumed.
    EXPECT_EQ(reader.Held(), 0u);
}

TEST(InterleavedReader, BoundsAreInclusive)
{
    const std::string head = "RTSP/1.0 200 OK\r\nCSeq: 4\r\nX-Pad: ";
    // A header block of exactly kMaxHeader bytes, and one byte more.
    for (size_t extra : {0u, 1u}) {
        // head + pad + 4 bytes of "\r\n\r\n" comes to exactly kMaxHeader + extra bytes.
        const std::string block = head + std::string(CInterleavedReader::kMaxHeader - head.size() - 4 + extra, 'p') + "\r\n\r\n";
        Step last = Step::kMalformed;
        const std::vector<std::string> units = Feed(block, {}, last);
        // Exactly kMaxHeader is accepted; one byte more is malformed.
        EXPECT_EQ(units.size(), extra == 0 ? 1u : 0u);
        EXPECT_EQ(last, extra == 0 ? Step::kNeedMore : Step::kMalformed);
    }
    // A message of exactly kMaxMessage bytes, and one byte more.
    for (size_t extra : {0u, 1u}) {
        std::string message = "RTSP/1.0 200 OK\r\nCSeq: 5\r\nContent-Length: 00000\r\n\r\n";
        const size_t body = CInterleavedReader::kMaxMessage - message.size() + extra;
        // The five-character placeholder keeps the total at kMaxMessage + extra only while the
        // body length has five digits.
        message.replace(message.find("00000"), 5, std::to_string(body));
        message += std::string(body, 'b');
        Step last = Step::kMalformed;
        const std::vector<std::string> units = Feed(message, {}, last);
        EXPECT_EQ(units.size(), extra == 0 ? 1u : 0u);
        EXPECT_EQ(last, extra == 0 ? Step::kNeedMore : Step::kMalformed);
    }
    // The largest frame.
    Step last = Step::kMalformed;
    const std::string payload = Payload(65535, 9);
    // Cuts after the '$', inside the length, after the length, and one byte before the end of the
    // 65539-byte frame.
    EXPECT_EQ(Feed(Frame(3, payload), {1, 3, 4, 65538}, last), std::vector<std::string>{"F3:" + payload});
}

TEST(InterleavedReader, MalformedIsFinal)
{
    const std::string answer = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"binary where a message starts", std::string("\x00\x01\x02\x03", 4)},
        {"lower-case start", "rtsp/1.0 200 OK\r\n\r\n"},
        {"another protocol", "HTTP/1.1 200 OK\r\n\r\n"},
        {"method with a bad byte", "GET.PARAMETER x RTSP/1.0\r\n\r\n"},
        {"NUL in the headers", answer + std::string("X: a\0b\r\n\r\n", 10)},
        {"lone CR", answer + "X: a\rb\r\n\r\n"},
        {"negative length", answer + "Content-Length: -1\r\n\r\n"},
        {"length with a sign", answer + "Content-Length: +1\r\n\r\nx"},
        {"length with text", answer + "Content-Length: 12abc\r\n\r\n"},
        {"empty length", answer + "Content-Length:\r\n\r\n"},
        {"huge length", answer + "Content-Length: 99999999999999999999\r\n\r\n"},
        {"length over the bound", answer + "Content-Length: 16385\r\n\r\n"},
        {"conflicting lengths", answer + "Content-Length: 1\r\ncontent-length: 2\r\n\r\nxy"},
        {"status line the parser refuses", "RTSP/\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CInterleavedReader reader;
        // The six-byte "ok" frame goes ahead of the bad bytes; the temporary string lives until
        // Append returns.
        reader.Append(Frame(0, "ok").data(), 6);
        reader.Append(c.bytes.data(), c.bytes.size());
        // Units before the bad bytes still come out.
        EXPECT_EQ(reader.Next(), Step::kFrame);
        EXPECT_EQ(reader.Next(), Step::kMalformed);
        reader.Append(kDescribeAnswer.data(), kDescribeAnswer.size());
        // Once malformed, the reader stays malformed even when valid bytes are appended.
        EXPECT_EQ(reader.Next(), Step::kMalformed);
        // Reset clears the verdict and the held bytes.
        reader.Reset();
        reader.Append(kDescribeAnswer.data(), kDescribeAnswer.size());
        EXPECT_EQ(reader.Next(), Step::kMessage);
    }
    // Repeated equal lengths are fine.
    Step last = Step::kMalformed;
    // Repeated Content-Length headers with equal values are accepted.
    EXPECT_EQ(Feed(answer + "Content-Length: 2\r\nContent-length:2\r\n\r\nxy", {}, last).size(), 1u);
}

}  // namespace
