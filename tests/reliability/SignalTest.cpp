// A host thread that receives signals all the time (a timer, children
// exiting) with handlers installed without SA_RESTART: every blocking wait
// the library makes on that thread returns EINTR again and again, and must
// go on waiting against its own deadline.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LivePlay.h"
#include "MgmtTestServer.h"
#include "RtspTestFixture.h"
#include "StreamClient.h"

namespace {

std::atomic<int> g_caught{0};

void OnSignal(int)
{
    g_caught.fetch_add(1, std::memory_order_relaxed);
}

// Sends SIGUSR2 to one thread every `period` until destroyed.
class SignalRain {
public:
    SignalRain(pthread_t target, std::chrono::milliseconds period)
    {
        struct sigaction sa = {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no SA_RESTART: interrupted calls fail with EINTR
        sigaction(SIGUSR2, &sa, &m_old);
        m_thread = std::thread([this, target, period] {
            while (!m_stop.load()) {
                pthread_kill(target, SIGUSR2);
                ++m_sent;
                std::this_thread::sleep_for(period);
            }
        });
    }
    ~SignalRain()
    {
        m_stop = true;
        m_thread.join();
        sigaction(SIGUSR2, &m_old, nullptr);
    }
    int Sent() const { return m_sent.load(); }

private:
    struct sigaction m_old = {};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
    std::thread m_thread;
};

int CountRecords(MF_LOG_ITEM*, int, void* user)
{
    ++*static_cast<int*>(user);
    return 0;
}

class SignalledHost : public rtsptest::RtspTest {};

// Every answer comes 30 ms late, so that the answer waits are interrupted
// many times; the host opens, plays, pauses, resumes, reads the camera's
// parameters and stops over both transports, then queries the management
// server, all under a signal every 2 ms.
TEST_F(SignalledHost, OpensPlaysAndQueriesWhileSignalled)
{
    testsrv::Reply late;
    late.delayMs = 30;
    m_rules.push_back(testsrv::Rule{"", 0, 1, -1, late});
    testsrv::Config config;
    config.packetCount = 0;
    StartServer(config);
    CMgmtTestServer mgmt;
    ASSERT_TRUE(mgmt.Start());

    g_caught = 0;
    SignalRain rain(pthread_self(), std::chrono::milliseconds(2));
    for (int linkMode : {0, 1}) {
        SCOPED_TRACE(linkMode);
        int h = reliability::PlayLive(&m_sink, Url(), linkMode);
        ASSERT_GE(h, 0);
        EXPECT_EQ(StreamClient_Pause(h), 1);
        EXPECT_EQ(StreamClient_Resume(h), 1);
        int bri = -1, con = -1, sat = -1, hue = -1;
        EXPECT_EQ(StreamClient_GetVideoParams(h, &bri, &con, &sat, &hue), 0);
        EXPECT_EQ(bri, 50);
        EXPECT_EQ(StreamClient_Stop(h), 0);
    }

    MF_CLIENT* client = MF_ClientInit("127.0.0.1", mgmt.Port());
    ASSERT_NE(client, nullptr);
    int records = 0;
    MF_SET_LOGQUERY_CB(client, CountRecords, &records);
    unsigned int clients = 0;
    int error = 0;
    EXPECT_EQ(MF_StateQuery(client, &clients, nullptr, nullptr, nullptr, nullptr, &error), 0);
    EXPECT_EQ(clients, 1u);
    EXPECT_EQ(MF_ClientQueryLog(client, 1, nullptr, nullptr, &error), 0);
    EXPECT_EQ(records, 3);
    MF_ClientDestroy(client);
    EXPECT_GT(g_caught.load(), 50);
    mgmt.Stop();
}

}  // namespace
