// Hosts whose callbacks call the API again, for their own handle: a retry or
// a stop from inside the open-failed report, a play from inside the opened
// report. Each call is a whole call of its own: the library's operation that
// made the report is over when the callback runs.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "RtspTestFixture.h"
#include "StreamClient.h"

using testsrv::Reply;
using testsrv::Rule;

namespace {

enum class Action { kRetry, kStop, kPlay };

// What the callbacks do and saw; one test at a time.
struct Host {
    Action action = Action::kRetry;
    std::string retryUrl;
    std::atomic<int> nested{-99};  // result of the call made from the callback
    std::atomic<int> calls{0};
};
Host g_host;

void React(int handle, int result)
{
    bool failed = result == 0;
    if (g_host.calls++ != 0 || failed != (g_host.action != Action::kPlay))
        return;
    switch (g_host.action) {
    case Action::kRetry:
        g_host.nested = StreamClient_OpenURL(handle, &g_host.retryUrl[0], 0);
        break;
    case Action::kStop:
        g_host.nested = StreamClient_Stop(handle);
        break;
    case Action::kPlay:
        g_host.nested = StreamClient_Play(handle);
        break;
    }
}

class ReactingSink : public rtsptest::Sink {
public:
    int OnOpenResult(int result) override
    {
        Sink::OnOpenResult(result);
        React(m_handle, result);
        return 0;
    }
    int m_handle = -1;
};

int ReactingMsg(int handle, int message, int param, int reserved)
{
    rtsptest::OnMsg(handle, message, param, reserved);
    if (message == 2)
        React(handle, param);
    return 0;
}

struct Case {
    const char* name;
    Action action;
    bool throughSink;  // the sink's report, or message 2 of the message callback
    int outer;         // what the outer open returns
    int playAfter;     // StreamClient_Play on the handle afterwards
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class ReentrantOpenTest : public rtsptest::RtspTest, public ::testing::WithParamInterface<Case> {};

// The first open fails (the server refuses its SETUP); the retry opens.
TEST_P(ReentrantOpenTest, CallFromTheOpenReport)
{
    const Case& c = GetParam();
    if (c.action != Action::kPlay)
        m_rules.push_back(Rule{"SETUP", 0, 1, 1, Reply::Status(454)});
    StartServer();
    g_host.action = c.action;
    g_host.retryUrl = Url();
    g_host.nested = -99;
    g_host.calls = 0;
    ReactingSink sink;
    int h = c.throughSink ? StreamClient_CreatePlayer(&sink, nullptr, rtsptest::OnData, nullptr, 1)
                          : StreamClient_CreatePlayer(nullptr, nullptr, rtsptest::OnData, ReactingMsg, 1);
    ASSERT_GE(h, 0);
    sink.m_handle = h;
    std::string url = Url();
    EXPECT_EQ(StreamClient_OpenURL(h, &url[0], 0), c.outer);
    // A stop of a player whose open failed is refused, but frees the handle.
    EXPECT_EQ(g_host.nested.load(), c.action == Action::kStop ? -1 : 1);
    EXPECT_EQ(StreamClient_Play(h), c.playAfter);
    if (c.action != Action::kStop) {
        EXPECT_EQ(StreamClient_Stop(h), 0);
    }
    m_server->Stop();
    EXPECT_EQ(m_server->CountMethod("SETUP"), c.action == Action::kRetry ? 2 : 1);
    m_server.reset();
    EXPECT_TRUE(BackToBaseline());
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ReentrantOpenTest,
    ::testing::Values(Case{"RetryFromSink", Action::kRetry, true, -1, 1},
                      Case{"RetryFromMessage", Action::kRetry, false, -1, 1},
                      Case{"StopFromSink", Action::kStop, true, -1, -1},
                      Case{"StopFromMessage", Action::kStop, false, -1, -1},
                      // The player is open when the report comes, so it plays; the
                      // host's own Play afterwards finds it playing already.
                      Case{"PlayFromSink", Action::kPlay, true, 1, -1}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
