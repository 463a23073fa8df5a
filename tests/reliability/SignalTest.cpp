// A host thread that receives signals all the time (a timer, children
// exiting) with handlers installed without SA_RESTART: every blocking wait
// the library makes on that thread returns EINTR again and again, and must
// go on waiting against its own deadline.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <memory>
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

// Installs the counting handler for `sig` without SA_RESTART (interrupted
// calls fail with EINTR) and puts the old one back when destroyed.
class Handler {
public:
    explicit Handler(int sig) : m_sig(sig)
    {
        struct sigaction sa = {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        sigaction(m_sig, &sa, &m_old);
    }
    ~Handler() { sigaction(m_sig, &m_old, nullptr); }

private:
    int m_sig;
    struct sigaction m_old = {};
};

// Sends SIGUSR2 to the host thread every 2 ms until destroyed.
class ThreadRain {
public:
    ThreadRain() : m_handler(SIGUSR2)
    {
        pthread_t target = pthread_self();
        m_thread = std::thread([this, target] {
            while (!m_stop.load()) {
                pthread_kill(target, SIGUSR2);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~ThreadRain()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    Handler m_handler;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A process timer: SIGALRM every 2 ms to whichever thread takes it, the
// library's own threads included.
class TimerRain {
public:
    TimerRain() : m_handler(SIGALRM)
    {
        sigevent ev = {};
        ev.sigev_notify = SIGEV_SIGNAL;
        ev.sigev_signo = SIGALRM;
        timer_create(CLOCK_MONOTONIC, &ev, &m_timer);
        itimerspec every{{0, 2000000}, {0, 2000000}};
        timer_settime(m_timer, 0, &every, nullptr);
    }
    ~TimerRain() { timer_delete(m_timer); }

private:
    Handler m_handler;
    timer_t m_timer{};
};

int CountRecords(MF_LOG_ITEM*, int, void* user)
{
    ++*static_cast<int*>(user);
    return 0;
}

class SignalledHost : public rtsptest::RtspTest, public ::testing::WithParamInterface<bool> {};

// Every answer comes 30 ms late, so that the answer waits are interrupted
// many times; the host opens, plays, pauses, resumes, reads the camera's
// parameters and stops over both transports, then queries the management
// server, all under a signal every 2 ms: sent to the host thread, or from a
// process timer to any thread.
TEST_P(SignalledHost, OpensPlaysAndQueriesWhileSignalled)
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
    std::unique_ptr<ThreadRain> toHost(GetParam() ? nullptr : new ThreadRain);
    std::unique_ptr<TimerRain> timer(GetParam() ? new TimerRain : nullptr);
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
    toHost.reset();
    timer.reset();
    mgmt.Stop();
}

INSTANTIATE_TEST_SUITE_P(Sources, SignalledHost, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ProcessTimer" : "HostThread");
                         });

}  // namespace
