/*
 * Tests the XML message codec. MsgPack_Wrapper renders one message type from MFS_MsgArray and an
 * int array as CRLF-separated XML. MsgUnPack_Wrapper matches the event and method names back to a
 * descriptor and fills the values in the descriptor's field order. The Pack and Unpack helpers
 * wrap both: Unpack fills the value slots with 0x55 bytes, so any slot it leaves alone reads
 * 0x55555555, and it lends a 16-byte text buffer unless told not to. The cases cover round-trips
 * of every message, escaping, exact buffer bounds, refusals and number parsing, with the codec's
 * diagnostics captured from stdout.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "MgmtTestServer.h"
#include "mgmt/SelfProtocol.h"

namespace {

// A negative result becomes "<failed>", so a failed comparison shows up plainly instead of raising
// an error.
std::string Pack(int msgType, std::vector<int> values, const char* text = nullptr)
{
    MFS_MSG_st msg = {};
    // The packer takes a non-const text pointer; the text is only read, for the log text field.
    msg.text = const_cast<char*>(text);
    char buf[1024];
    int n = MsgPack_Wrapper(&msg, msgType, values.data(), static_cast<int>(values.size()), buf, sizeof buf);
    return n < 0 ? std::string("<failed>") : std::string(buf, static_cast<size_t>(n));
}

struct Unpacked {
    int rc;
    MFS_MSG_st msg;
    int values[8];
    char text[16];
};

// The default valueCount of 8 matches the size of the values array.
Unpacked Unpack(const std::string& xml, int valueCount = 8, bool textBuffer = true)
{
    Unpacked u;
    memset(&u, 0, sizeof u);
    memset(u.values, 0x55, sizeof u.values);
    if (textBuffer) {
        u.msg.text = u.text;
        u.msg.textSize = sizeof u.text;
    }
    u.rc = MsgUnPack_Wrapper(&u.msg, u.values, valueCount, xml.c_str(), static_cast<int>(xml.size()));
    return u;
}

TEST(SelfProtocol, PacksStatusQueryExample)
{
    EXPECT_EQ(Pack(MFS_STATEQUERY_REQ, {1, 2, 100, 200, 554}),
              "<MFS event=\"status query\">\r\n"
              "<method xmlns=\"state_request\">\r\n"
              "<client>1</client>\r\n"
              "<channel>2</channel>\r\n"
              "<portPoolLow>100</portPoolLow>\r\n"
              "<portPoolHigh>200</portPoolHigh>\r\n"
              "<listenport>554</listenport>\r\n"
              "</method>\r\n"
              "</MFS>\r\n");
}

TEST(SelfProtocol, EveryMessageRoundTrips)
{
    // Every message type is checked in turn, and each descriptor id must equal its index. Values
    // alternate in sign: for type 2, field 0 is 2000 and field 1 is -6. The text holds <, & and
    // quotes, so escaping is tested both ways.
    for (int type = 0; type < MFS_MSG_COUNT; ++type) {
        const MFS_MSGDESC_st* desc = MFS_MsgArray[type];
        ASSERT_EQ(desc->msgId, type);
        std::vector<int> values;
        for (int i = 0; i < desc->fieldCount; ++i)
            values.push_back(i % 2 ? -5 - i : 1000 * type + i);
        std::string xml = Pack(type, values, "a<b&\"c\"");
        ASSERT_NE(xml, "<failed>") << type;
        Unpacked u = Unpack(xml);
        ASSERT_EQ(u.rc, 0) << xml;
        ASSERT_EQ(u.msg.msgDesc, desc);
        EXPECT_EQ(u.msg.cursor, desc->fieldCount);
        for (int i = 0; i < desc->fieldCount; ++i) {
            // For the log text field the value slot gets the unpacked text length: "a<b&\"c\"" is
            // 7 characters.
            if (desc->eventType == MFS_EVENT_LOG && desc->fields[i] == LOG_TEXT) {
                EXPECT_STREQ(u.text, "a<b&\"c\"");
                EXPECT_EQ(u.values[i], 7);
            } else {
                EXPECT_EQ(u.values[i], values[static_cast<size_t>(i)]) << type << " field " << i;
            }
        }
        EXPECT_EQ(u.values[desc->fieldCount], 0x55555555);  // nothing past the fields
    }
}

TEST(SelfProtocol, PackFailures)
{
    MFS_MSG_st msg = {};
    int values[8] = {};
    char buf[512];
    testing::internal::CaptureStdout();
    // Out-of-range types, a null message and too few values are all refused with -1.
    EXPECT_EQ(MsgPack_Wrapper(&msg, 9, values, 8, buf, sizeof buf), -1);
    EXPECT_EQ(MsgPack_Wrapper(&msg, -1, values, 8, buf, sizeof buf), -1);
    EXPECT_EQ(MsgPack_Wrapper(nullptr, 0, values, 8, buf, sizeof buf), -1);
    EXPECT_EQ(MsgPack_Wrapper(&msg, 0, values, 4, buf, sizeof buf), -1);  // five fields needed
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("QN: msg type is invalid"), std::string::npos);
    EXPECT_NE(out.find("QN: input value is null"), std::string::npos);
}

TEST(SelfProtocol, BufferExactlyLongEnough)
{
    // A buffer of exactly the XML length must be enough, because no NUL is appended; one byte less
    // is refused.
    std::string xml = Pack(MFS_SESSION_END, {200});
    MFS_MSG_st msg = {};
    int values[1] = {200};
    std::vector<char> buf(xml.size() + 1, '#');
    EXPECT_EQ(MsgPack_Wrapper(&msg, MFS_SESSION_END, values, 1, buf.data(), static_cast<int>(xml.size())), static_cast<int>(xml.size()));
    EXPECT_EQ(buf[xml.size()], '#');  // no NUL written
    testing::internal::CaptureStdout();
    EXPECT_EQ(MsgPack_Wrapper(&msg, MFS_SESSION_END, values, 1, buf.data(), static_cast<int>(xml.size()) - 1), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("QN: the length of xml is exceed max length of buffer"), std::string::npos);
}

TEST(SelfProtocol, UnpackRefusals)
{
    using S = CMgmtTestServer;
    // Every case must give -1: a wrong root tag, a missing method, a method under the wrong event,
    // event or method names that match no descriptor, fields out of order, truncated text and
    // empty input.
    std::string longEvent(25, 'x');
    const std::string cases[] = {
        "<XYZ event=\"status query\"><method xmlns=\"state_request\"/></XYZ>",
        "<MFS event=\"status query\"></MFS>",
        S::Xml("configure", "log_request", {{"type", "1"}}),
        S::Xml("bogus", "state_request", {}),
        S::Xml(longEvent, "state_request", {}),
        S::Xml("status query", "state_request_with_a_long_name", {}),
        S::Xml("session control", "nope", {}),
        // fields out of descriptor order
        S::Xml("status query", "state_response", {{"client", "1"}, {"result", "200"}, {"channel", "2"},
                                                  {"portPoolLow", "3"}, {"portPoolHigh", "4"}, {"listenport", "5"}}),
        // truncated before its closing tags
        "<MFS event=\"query log\">\r\n<method xmlns=\"log_response\">\r\n<result>200</result>\r\n<number>3</number>\r\n",
        "",
    };
    for (const std::string& xml : cases)
        EXPECT_EQ(Unpack(xml).rc, -1) << xml;
}

TEST(SelfProtocol, ValueArrayTooSmall)
{
    testing::internal::CaptureStdout();
    // Dropping the first four bytes of the framed response leaves its XML, which has six fields
    // (result and five values), but only 5 slots are offered.
    EXPECT_EQ(Unpack(CMgmtTestServer::StateResponse(200, 1, 2, 3, 4, 5).substr(4), 5).rc, -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("QN: the element value array is too small"), std::string::npos);
}

TEST(SelfProtocol, LogDataNeedsDeclaredTextBuffer)
{
    std::string xml = CMgmtTestServer::Xml("query log", "log_data",
                                           {{"type", "1"}, {"data_min", "2"}, {"time_min", "3"}, {"text", "0123456789abcdefghij"}});
    // With no text buffer, log_data is refused.
    EXPECT_EQ(Unpack(xml, 8, false).rc, -1);
    testing::internal::CaptureStdout();
    Unpacked u = Unpack(xml);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(u.rc, 0);
    EXPECT_NE(out.find("LogQuery text:0123456789abcdefghij\n"), std::string::npos);
    // The buffer's address as the caller passed it, its low 32 bits in hex.
    char addr[64];
    snprintf(addr, sizeof addr, "LogQuery text addr:%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(u.msg.text)));
    EXPECT_NE(out.find(addr), std::string::npos) << out;
    // The 20-character text is cut to 15 characters plus a NUL, and slot 3 holds the stored
    // length, 15, while the log line still prints the full text.
    EXPECT_STREQ(u.text, "0123456789abcde");  // bounded to the declared 16 bytes
    EXPECT_EQ(u.values[3], 15);
}

TEST(SelfProtocol, SessionEndWithoutResultStillUnpacks)
{
    Unpacked u = Unpack(CMgmtTestServer::Xml("session control", "session_end", {}));
    EXPECT_EQ(u.rc, 0);
    EXPECT_EQ(u.msg.msgDesc, &SessionEnd_Msg);
    // A session_end without a result still unpacks, leaves slot 0 untouched, and is accepted even
    // with zero value slots.
    EXPECT_EQ(u.values[0], 0x55555555);
    EXPECT_EQ(Unpack(CMgmtTestServer::Xml("session control", "session_end", {{"result", "1"}}), 0).rc, 0);
}

TEST(SelfProtocol, NumbersAndLength)
{
    // Numbers are read from their leading signed digits: "abc" gives 0 and "-5x" gives -5.
    Unpacked u = Unpack(CMgmtTestServer::Xml("query log", "log_response", {{"result", "abc"}, {"number", "-5x"}}));
    ASSERT_EQ(u.rc, 0);
    EXPECT_EQ(u.values[0], 0);
    EXPECT_EQ(u.values[1], -5);
    // Only `length` bytes are read: the text needs no NUL of its own.
    std::string xml = CMgmtTestServer::Xml("session control", "session_end", {{"result", "200"}});
    std::string padded = xml + "<junk/>";
    MFS_MSG_st msg = {};
    int values[1] = {};
    EXPECT_EQ(MsgUnPack_Wrapper(&msg, values, 1, padded.data(), static_cast<int>(xml.size())), 0);
    EXPECT_EQ(values[0], 200);
    // Dropping 8 bytes cuts off the closing "</MFS>\r\n", so the message is refused.
    EXPECT_EQ(MsgUnPack_Wrapper(&msg, values, 1, padded.data(), static_cast<int>(xml.size()) - 8), -1);
}

}  // namespace
