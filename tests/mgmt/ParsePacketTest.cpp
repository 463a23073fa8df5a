/*
 * Tests parsePacket, the client's incremental frame parser, by handing it byte strings cut at
 * chosen offsets and checking each result: 0 while the exchange is not over, 1 when it ends, -1
 * when a frame is refused. Frames are built by CMgmtTestServer's static builders. The fixture
 * gives a bare MF_CLIENT with no socket and a log callback that stores every record in m_logs.
 * After each feed the test reads the client's own fields (m_msg, m_values, m_partial, m_logCount)
 * to see what was parsed and what is still held.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mgmt/MFClient.h"
#include "MgmtTestServer.h"

namespace {

using S = CMgmtTestServer;

// One log record as the callback saw it; the text is copied by its explicit length, so it needs no
// NUL.
struct Logged {
    int type;
    int date;
    int time;
    std::string text;
};

// Also checks that every call passes the size of one MF_LOG_ITEM.
int Collect(MF_LOG_ITEM* item, int size, void* user)
{
    EXPECT_EQ(size, static_cast<int>(sizeof(MF_LOG_ITEM)));
    static_cast<std::vector<Logged>*>(user)->push_back({item->type, item->date, item->time, std::string(item->text, static_cast<size_t>(item->textLength))});
    return 0;
}

class ParsePacket : public testing::Test {
protected:
    // The client gets no socket (-1); only Feed drives it, and the log callback writes into m_logs
    // of this fixture.
    void SetUp() override
    {
        m_client.reset(new MF_CLIENT());
        m_client->m_socket = -1;
        m_client->m_logCallBack = Collect;
        m_client->m_logUser = &m_logs;
    }
    // Feeds `bytes` in pieces cut at `cuts` (offsets); returns every result.
    std::vector<int> Feed(const std::string& bytes, std::vector<size_t> cuts)
    {
        std::vector<int> results;
        size_t from = 0;
        // The total length is added as the last cut, so the last piece runs to the end. For 10
        // bytes and cuts {3}, the pieces are [0,3) and [3,10), giving two results; with no cuts
        // there is one piece, the whole string.
        cuts.push_back(bytes.size());
        for (size_t to : cuts) {
            // Each piece is copied into its own vector, so the parser sees exactly those bytes and
            // nothing after them.
            std::vector<char> piece(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
            results.push_back(parsePacket(m_client.get(), piece.data(), static_cast<int>(piece.size())));
            from = to;
        }
        return results;
    }
    // The result of the single call on the whole string.
    int FeedWhole(const std::string& bytes) { return Feed(bytes, {}).back(); }

    std::unique_ptr<MF_CLIENT> m_client;
    std::vector<Logged> m_logs;
};

// A response that announces 3 records, then a frame with one record and a frame with two (the last
// with empty text), then a session end, so the records delivered match the count announced.
std::string LogStream()
{
    return S::LogResponse(200, 3) + S::LogFrame({S::LogRecord(7, "20261012", "080910", "first")}) +
           S::LogFrame({S::LogRecord(8, "20260303", "235959", "second"), S::LogRecord(9, "20260101", "000000", "")}) +
           S::SessionEnd(200);
}

TEST_F(ParsePacket, OneWholeFrame)
{
    EXPECT_EQ(FeedWhole(S::StateResponse(200, 1, 2, 3, 4, 5)), 1);
    EXPECT_EQ(m_client->m_msg.msgDesc, &StateQuery_ResponseMsg);
    EXPECT_EQ(m_client->m_values[5], 5);
    // Nothing is held back after a complete frame.
    EXPECT_EQ(m_client->m_partial, 0);
}

TEST_F(ParsePacket, EveryPrefixNeedsMore)
{
    std::string frame = S::StateResponse(200, 1, 2, 3, 4, 5);
    // Cuts at 1 to size-1 feed one byte per call; every result but the last must be 0.
    std::vector<size_t> cuts;
    for (size_t i = 1; i < frame.size(); ++i)
        cuts.push_back(i);
    std::vector<int> results = Feed(frame, cuts);
    for (size_t i = 0; i + 1 < results.size(); ++i)
        ASSERT_EQ(results[i], 0) << "after byte " << i;
    EXPECT_EQ(results.back(), 1);
    EXPECT_EQ(m_client->m_values[1], 1);
}

TEST_F(ParsePacket, EverySplitOfALogStream)
{
    std::string stream = LogStream();
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        // SetUp gives a fresh client for each cut; it does not touch m_logs, which is cleared by
        // hand.
        SetUp();
        m_logs.clear();
        std::vector<int> results = Feed(stream, {cut});
        ASSERT_EQ(results.back(), 1) << "cut at " << cut;
        ASSERT_EQ(m_logs.size(), 3u) << "cut at " << cut;
        EXPECT_EQ(m_client->m_msg.msgDesc, &SessionEnd_Msg);
        EXPECT_EQ(m_client->m_logCount, 3);
    }
    // After the loop m_logs holds the records of the last split only. Date and time arrive as
    // decimal numbers, so "080910" reads as 80910.
    EXPECT_EQ(m_logs[0].type, 7);
    EXPECT_EQ(m_logs[0].date, 20261012);
    EXPECT_EQ(m_logs[0].time, 80910);
    EXPECT_EQ(m_logs[0].text, "first");
    EXPECT_EQ(m_logs[1].text, "second");
    EXPECT_EQ(m_logs[2].text, "");
}

TEST_F(ParsePacket, JoinedFramesAllDispatched)
{
    EXPECT_EQ(FeedWhole(LogStream()), 1);
    EXPECT_EQ(m_logs.size(), 3u);
    // A log response with 200 then a log frame: both handled, the last result returned.
    SetUp();
    // With no session end after it, the exchange is not over, so the result is 0 even though both
    // frames were handled.
    EXPECT_EQ(FeedWhole(S::LogResponse(200, 1) + S::LogFrame({S::LogRecord(1, "1", "2", "x")})), 0);
    EXPECT_EQ(m_client->m_logCount, 1);
}

TEST_F(ParsePacket, TooMuchDataAfterCompleteAnswer)
{
    testing::internal::CaptureStderr();
    // The trailing session end is reported on stderr and not parsed: m_msg still holds the state
    // response.
    EXPECT_EQ(FeedWhole(S::StateResponse(200, 1, 2, 3, 4, 5) + S::SessionEnd(200)), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ASSERT DEBUG:QN; recv too much data,please check it\n,FILE: src/client/MFClient,LINE:432"), std::string::npos);
    EXPECT_EQ(m_client->m_msg.msgDesc, &StateQuery_ResponseMsg);
}

TEST_F(ParsePacket, RecordsShortOfPayloadEnd)
{
    // The ten filler bytes after a valid record are read as a further record whose length is
    // refused, so only the first record reaches the callback.
    std::string frame = S::LogFrame({S::LogRecord(1, "20260101", "010101", "abc"), std::string(10, 'z')});
    testing::internal::CaptureStderr();
    EXPECT_EQ(FeedWhole(frame), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("QN: the length of log is error\n,FILE: src/client/MFClient,LINE:329"), std::string::npos);
    EXPECT_NE(err.find("QN: the length of log is invalid\n,FILE: src/client/MFClient,LINE:316"), std::string::npos);  // 0x7a7a
    EXPECT_EQ(m_logs.size(), 1u);
}

TEST_F(ParsePacket, BadLogRecordLengthsEndTheWalk)
{
    std::string tooShort = S::LogRecord(1, "1", "1", "");
    tooShort[3] = 10;  // below the fixed part
    std::string tooLong = S::LogRecord(1, "1", "1", "abc");
    tooLong[3] = 60;  // beyond the payload
    EXPECT_EQ(FeedWhole(S::LogFrame({tooShort})), 0);
    EXPECT_EQ(FeedWhole(S::LogFrame({tooLong})), 0);
    EXPECT_EQ(FeedWhole(S::Frame("abc", 2)), 0);  // less than one record
    EXPECT_TRUE(m_logs.empty());
    // With no callback, a valid log frame is still consumed and gives 0.
    m_client->m_logCallBack = nullptr;
    EXPECT_EQ(FeedWhole(S::LogFrame({S::LogRecord(1, "1", "1", "x")})), 0);
}

TEST_F(ParsePacket, BadMagicAndRecovery)
{
    testing::internal::CaptureStderr();
    // A frame whose magic byte is wrong is refused at once with -1.
    EXPECT_EQ(FeedWhole(S::Frame("x", 1, '#')), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("QN: magic is invalid\n,FILE: src/client/MFClient,LINE:408"), std::string::npos);
    // A bad magic in a held frame drops it, so the next frame parses.
    EXPECT_EQ(Feed("#\x01", {}).back(), 0);
    // The two held bytes put the first session end behind a bad magic, so that call gives -1 and
    // empties the held data; only the repeat gives 1.
    EXPECT_EQ(FeedWhole(S::SessionEnd(200)), -1);
    EXPECT_EQ(m_client->m_partial, 0);
    EXPECT_EQ(FeedWhole(S::SessionEnd(200)), 1);
}

TEST_F(ParsePacket, OversizedPayloads)
{
    // Above the expected maximum but within the save buffer: reported, processed.
    std::string big = S::Xml("session control", "session_end", {{"result", "200"}}) + std::string(1400, ' ');
    testing::internal::CaptureStderr();
    // Cut at 10 and 700, so the oversized payload arrives in three pieces, yet the warning may be
    // printed only once.
    EXPECT_EQ(Feed(S::Frame(big), {10, 700}).back(), 1);
    std::string err = testing::internal::GetCapturedStderr();
    const char line415[] = "ASSERT DEBUG:QN: the length of packet is exceed the max length of packet\n,FILE: src/client/MFClient,LINE:415";
    size_t at = err.find(line415);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(err.find(line415, at + 1), std::string::npos);  // once per frame, not again as it completes
    // Beyond the save buffer: refused whole or split, and the client recovers.
    std::string huge = S::Frame(std::string(3000, ' '));
    EXPECT_EQ(FeedWhole(huge), -1);
    // Only the first 100 bytes are fed, split after 2, so the refusal comes from the length in the
    // header alone, before any payload arrives.
    EXPECT_EQ(Feed(huge.substr(0, 100), {2}).back(), -1);
    EXPECT_EQ(m_client->m_partial, 0);
    EXPECT_EQ(FeedWhole(S::SessionEnd(200)), 1);
}

TEST_F(ParsePacket, UnexpectedFramesAndMessages)
{
    // An unexpected frame and a state_request are refused with -1. Non-XML text and an XML
    // log_data end the exchange with 1, and after the unpack failure m_msg is cleared.
    EXPECT_EQ(FeedWhole(S::Frame("x", 3)), -1);
    EXPECT_EQ(FeedWhole(S::Frame(S::Xml("status query", "state_request", {{"client", "1"}, {"channel", "1"}, {"portPoolLow", "1"}, {"portPoolHigh", "1"}, {"listenport", "1"}}))), -1);
    EXPECT_EQ(FeedWhole(S::Frame("not xml")), 1);  // unpack failure ends the exchange
    EXPECT_EQ(m_client->m_msg.msgDesc, nullptr);
    // An XML log_data message has no declared text buffer: refused.
    EXPECT_EQ(FeedWhole(S::Frame(S::Xml("query log", "log_data", {{"type", "1"}, {"data_min", "1"}, {"time_min", "1"}, {"text", "t"}}))), 1);
    // A log response with result 500 ends the exchange without counting any record.
    EXPECT_EQ(FeedWhole(S::LogResponse(500, 0)), 1);
    EXPECT_EQ(m_client->m_logCount, 0);
}

}  // namespace
