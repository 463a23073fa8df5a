/*
 * Checks the CLog unit. Lines at or below the set level (0 off, 1 error, 2 info, 3 all) go to
 * standard output, assert lines go to standard error, and a sink set by SetSink takes every kept
 * line instead, with its level and without its trailing line end. Line adds a line end, while
 * Printf writes the formatted text as it stands. The sink and level are global state, so the
 * fixture puts back the default sink and kAll around each test. Output is read through
 * googletest's stream capture.
 */
#include "Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Sink target for Record. The lock is needed because the threaded test calls the sink from several
// writers at once.
struct Received {
    std::mutex lock;
    std::vector<std::pair<int, std::string>> lines;
};

// Appends one received line with its level; `user` must point to a live Received.
void Record(int level, const char* line, void* user)
{
    Received* r = static_cast<Received*>(user);
    std::lock_guard<std::mutex> guard(r->lock);
    r->lines.emplace_back(level, line);
}

// Every test starts and ends with the standard streams and every level.
class LogTest : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Returns the unit to its default: no sink, so lines go to the standard streams, and every
    // level kept.
    static void Reset()
    {
        CLog::SetSink(nullptr, nullptr);
        CLog::SetLevel(CLog::kAll);
    }
};

// Line adds "\n" to its text, while Printf adds nothing: the info line without a line end runs
// straight into the next one in the captured text.
TEST_F(LogTest, StandardOutputGetsTheBytesAsWritten)
{
    CaptureStdout();
    CLog::Line(CLog::kError, "kqv--------CRtspMsgParser ParseHeader token.value is null!");
    CLog::Printf(CLog::kAll, "kqv----------RecvPacket, Packet length is %d.\n", 1012);
    CLog::Printf(CLog::kInfo, "QN; client SESSION_END");
    CLog::Printf(CLog::kError, "kqv--------client %s failed %d\n", "StreamClient_Play", 3);
    EXPECT_EQ(GetCapturedStdout(),
              "kqv--------CRtspMsgParser ParseHeader token.value is null!\n"
              "kqv----------RecvPacket, Packet length is 1012.\n"
              "QN; client SESSION_END"
              "kqv--------client StreamClient_Play failed 3\n");
}

TEST_F(LogTest, AssertLinesGoToStandardError)
{
    CaptureStdout();
    CaptureStderr();
    CLog::Assert("DEBUG", "QN: magic is invalid\n", "src/client/MFClient", 466);
    EXPECT_EQ(GetCapturedStderr(), "ASSERT DEBUG:QN: magic is invalid\n,FILE: src/client/MFClient,LINE:466\n");
    EXPECT_EQ(GetCapturedStdout(), "");
}

// Runs every level from off to all. At level 2, for example, standard output is "e\ni2\n", and the
// assert still shows because it counts as an error line. At level 0 nothing shows on either
// stream.
TEST_F(LogTest, LinesAboveTheLevelAreDropped)
{
    for (int level = CLog::kOff; level <= CLog::kAll; ++level) {
        ASSERT_EQ(CLog::SetLevel(level), 0);
        CaptureStdout();
        CaptureStderr();
        CLog::Line(CLog::kError, "e");
        CLog::Printf(CLog::kInfo, "i%d\n", 2);
        CLog::Printf(CLog::kAll, "a%d\n", 3);
        CLog::Assert("DEBUG", "x", "f", 1);
        std::string expected =
            std::string(level >= 1 ? "e\n" : "") + (level >= 2 ? "i2\n" : "") + (level >= 3 ? "a3\n" : "");
        EXPECT_EQ(GetCapturedStdout(), expected) << "level " << level;
        EXPECT_EQ(GetCapturedStderr(), level >= 1 ? "ASSERT DEBUG:x,FILE: f,LINE:1\n" : "") << "level " << level;
        EXPECT_EQ(CLog::Enabled(CLog::kAll), level == CLog::kAll);
    }
}

// Only 0 to 3 are taken. A refused value returns -1 and leaves the earlier level in place.
TEST_F(LogTest, LevelsOutsideTheRangeAreRefused)
{
    ASSERT_EQ(CLog::SetLevel(CLog::kInfo), 0);
    EXPECT_EQ(CLog::SetLevel(-1), -1);
    EXPECT_EQ(CLog::SetLevel(4), -1);
    EXPECT_EQ(CLog::GetLevel(), CLog::kInfo);
}

// Only the exact lowercase names match: no other case, no trailing space, no digit, and null gives
// -1.
TEST_F(LogTest, LevelNames)
{
    const std::pair<const char*, int> cases[] = {{"off", 0}, {"error", 1}, {"info", 2}, {"all", 3},
                                                 {"ALL", -1}, {"", -1}, {"3", -1}, {"all ", -1}, {nullptr, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(CLog::LevelFromName(c.first), c.second) << (c.first ? c.first : "(null)");
}

// With a sink set, nothing reaches either standard stream. Only a final line end is stripped, so
// the assert's inner "\n" before ",FILE" stays. The assert arrives at level 1, and the
// 3000-character line arrives whole.
TEST_F(LogTest, SinkGetsEachLineWithItsLevelAndWithoutItsLineEnd)
{
    Received got;
    CLog::SetSink(Record, &got);
    CaptureStdout();
    CaptureStderr();
    CLog::Line(CLog::kError, "kqv--------client CZorPlayer Begin failed 1");
    CLog::Printf(CLog::kAll, "kqv----------RecvPacket, Packet length is %d.\n", 7);
    CLog::Printf(CLog::kInfo, "QN; client SESSION_END");
    CLog::Assert("TRUE", "QN: insert child element Error\n", "src/client/SelfProtocol", 93);
    std::string big(3000, 'x');
    CLog::Printf(CLog::kInfo, "LogQuery text:%s\n", big.c_str());
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(GetCapturedStderr(), "");
    std::vector<std::pair<int, std::string>> expected = {
        {1, "kqv--------client CZorPlayer Begin failed 1"},
        {3, "kqv----------RecvPacket, Packet length is 7."},
        {2, "QN; client SESSION_END"},
        {1, "ASSERT TRUE:QN: insert child element Error\n,FILE: src/client/SelfProtocol,LINE:93"},
        {2, "LogQuery text:" + big},
    };
    EXPECT_EQ(got.lines, expected);

    // Clearing the sink sends lines back to standard output, and the old sink gets nothing more.
    CLog::SetSink(nullptr, nullptr);
    CaptureStdout();
    CLog::Line(CLog::kError, "back");
    EXPECT_EQ(GetCapturedStdout(), "back\n");
    EXPECT_EQ(got.lines.size(), expected.size());
}

// The level filter applies before the sink: at kError, only the error line reaches it.
TEST_F(LogTest, SinkDropsLinesAboveTheLevel)
{
    Received got;
    CLog::SetSink(Record, &got);
    CLog::SetLevel(CLog::kError);
    CLog::Printf(CLog::kAll, "packet %d\n", 1);
    CLog::Printf(CLog::kInfo, "event\n");
    CLog::Line(CLog::kError, "failure");
    ASSERT_EQ(got.lines.size(), 1u);
    EXPECT_EQ(got.lines[0].second, "failure");
}

// A sink may replace itself: no lock of the unit is held while it runs.
void SwapToRecord(int, const char*, void* user)
{
    // Installing a new sink from inside the running sink must not deadlock. That works only
    // because the unit calls the sink without holding its own lock.
    CLog::SetSink(Record, user);
}

// The first line reaches SwapToRecord, which records nothing but swaps in Record, so only the
// second line is stored.
TEST_F(LogTest, SinkMaySetTheSink)
{
    Received got;
    CLog::SetSink(SwapToRecord, &got);
    CLog::Line(CLog::kError, "first");
    CLog::Line(CLog::kError, "second");
    ASSERT_EQ(got.lines.size(), 1u);
    EXPECT_EQ(got.lines[0].second, "second");
}

// Lines from several threads while the sink and level change: every line
// reaches one of the sinks whole (the sanitizer builds check the rest).
TEST_F(LogTest, LinesFromManyThreadsWhileTheSinkChanges)
{
    // Three writers log while the main thread flips the sink between a and b and resets the level
    // 200 times.
    Received a, b;
    CLog::SetSink(Record, &a);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&stop, t] {
            // Each writer keeps going until stop is set and it has written at least 200 lines,
            // which gives the lower bound of 600 lines checked below.
            for (int i = 0; !stop || i < 200; ++i)
                CLog::Printf(CLog::kAll, "thread %d line %d\n", t, i);
        });
    }
    for (int i = 0; i < 200; ++i) {
        CLog::SetSink(Record, i % 2 ? &a : &b);
        CLog::SetLevel(CLog::kAll);
    }
    stop = true;
    for (std::thread& w : writers)
        w.join();
    // The sink is cleared before a and b are read, so no writer can still be appending to them.
    CLog::SetSink(nullptr, nullptr);
    EXPECT_GE(a.lines.size() + b.lines.size(), 600u);
    // A line is counted as whole when it starts with "thread ", meaning no line was cut or mixed
    // with another.
    for (const Received* r : {&a, &b}) {
        for (const auto& line : r->lines)
            EXPECT_EQ(line.second.rfind("thread ", 0), 0u) << line.second;
    }
}

}  // namespace
