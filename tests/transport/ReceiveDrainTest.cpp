// The receive thread reads everything queued after one wake-up, keeps order
// and the source-address check while doing so, and still sees Stop at once
// while datagrams pour in.
#include <gtest/gtest.h>
#include <linux/sock_diag.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Log.h"
#include "TestUtil.h"
#include "TransportTestUtil.h"
#include "transport/RtpSession.h"
#include "transport/Transmitter.h"
#include "transport/TransportWrapper.h"

using transtest::UdpSender;

namespace {

const unsigned int kLocalhost = inet_addr("127.0.0.1");
const int kBurst = 200;
const size_t kDatagram = 1400;

// A datagram of kDatagram bytes that carries its number in front.
std::vector<char> Numbered(int n)
{
    std::vector<char> d = transtest::Pattern(kDatagram, n);
    memcpy(d.data(), &n, sizeof(n));
    return d;
}

// What the data callback saw; the first block can be held at a gate.
struct Seen {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> numbers;
    bool holdFirst = false;
    bool gateOpen = false;
    std::atomic<int> count{0};
    std::atomic<int> deleted{0};

    void Add(const char* data, int length)
    {
        int n = -1;
        if (length == static_cast<int>(kDatagram))
            memcpy(&n, data, sizeof(n));
        std::unique_lock<std::mutex> guard(lock);
        numbers.push_back(n);
        ++count;
        changed.notify_all();
        if (holdFirst && numbers.size() == 1)
            changed.wait_for(guard, std::chrono::seconds(10), [&] { return gateOpen; });
    }
    bool WaitCount(size_t n)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return numbers.size() >= n; });
    }
    void OpenGate()
    {
        std::lock_guard<std::mutex> guard(lock);
        gateOpen = true;
        changed.notify_all();
    }
};

Seen* g_seen = nullptr;

int OnData(int, int, int, char* data, int length)
{
    g_seen->Add(data, length);
    return 0;
}

class CountedWrapper : public CTransportWrapper {
public:
    ~CountedWrapper() override { ++g_seen->deleted; }
};

// Bytes the kernel holds for the socket's receive queue.
unsigned int QueuedMemory(int fd)
{
    unsigned int mem[SK_MEMINFO_VARS] = {};
    socklen_t len = sizeof(mem);
    getsockopt(fd, SOL_SOCKET, SO_MEMINFO, mem, &len);
    return mem[SK_MEMINFO_RMEM_ALLOC];
}

// Waits until the receive queue of `fd` holds something and has stopped
// growing: what was sent has all arrived.
bool WaitQueueSettled(int fd)
{
    unsigned int last = 0;
    int steady = 0;
    return testutil::WaitUntil([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        unsigned int now = QueuedMemory(fd);
        steady = now != 0 && now == last ? steady + 1 : 0;
        last = now;
        return steady >= 3;
    });
}

class ReceiveDrainTest : public testing::Test {
protected:
    // The per-packet lines would bury the test's own output.
    void SetUp() override
    {
        g_seen = &m_seen;
        CLog::SetLevel(CLog::kError);
    }
    void TearDown() override
    {
        g_seen = nullptr;
        CLog::SetLevel(CLog::kAll);
    }

    CountedWrapper* Start(unsigned short port)
    {
        trans_info info{TRANS_MODE_UDP, 0, port, kLocalhost};
        CountedWrapper* w = new CountedWrapper();
        if (w->Initialize(3, 0, nullptr, OnData, &info) != 0) {
            delete w;
            return nullptr;
        }
        return w;
    }

    Seen m_seen;
};

// The thread is held in the callback of the first datagram while 200 more
// from the server and 50 from another address queue up (more than the
// kernel's default buffer would keep). Released, it delivers the server's
// 200 in order, and only those, before it sleeps again: one wake-up in all.
TEST_F(ReceiveDrainTest, QueuedBurstIsDeliveredInOrderInOneWakeUp)
{
    unsigned short port = testutil::FreePort(SOCK_DGRAM);
    m_seen.holdFirst = true;
    CountedWrapper* w = Start(port);
    ASSERT_NE(nullptr, w);
    UdpSender server(port), stranger(port, "127.0.0.2");
    ASSERT_TRUE(server.Send(Numbered(0)));
    ASSERT_TRUE(m_seen.WaitCount(1));
    for (int n = 1; n <= kBurst; ++n) {
        ASSERT_TRUE(server.Send(Numbered(n)));
        if (n % 4 == 0) {
            ASSERT_TRUE(stranger.Send(Numbered(-n)));
        }
    }
    ASSERT_TRUE(WaitQueueSettled(w->m_rtpSession->m_transmitter->GetHandle()));
    EXPECT_EQ(1u, w->Wakeups());
    m_seen.OpenGate();
    ASSERT_TRUE(m_seen.WaitCount(kBurst + 1));
    EXPECT_EQ(1u, w->Wakeups());
    std::vector<int> expected;
    for (int n = 0; n <= kBurst; ++n)
        expected.push_back(n);
    {
        std::lock_guard<std::mutex> guard(m_seen.lock);
        EXPECT_EQ(expected, m_seen.numbers);
    }
    EXPECT_EQ(0, w->Stop());
    EXPECT_TRUE(testutil::WaitUntil([&] { return m_seen.deleted == 1; }));
}

// A sender floods the media port. Stop still ends the thread promptly: after
// Stop has returned at most the delivery already under way completes.
TEST_F(ReceiveDrainTest, StopIsPromptDuringAFlood)
{
    unsigned short port = testutil::FreePort(SOCK_DGRAM);
    CountedWrapper* w = Start(port);
    ASSERT_NE(nullptr, w);
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        UdpSender server(port);
        std::vector<char> d = Numbered(1);
        while (flooding)
            server.Send(d);
    });
    bool streaming = testutil::WaitUntil([&] { return m_seen.count >= 2000; });
    EXPECT_EQ(0, w->Stop());
    int atStop = m_seen.count;
    bool ended = testutil::WaitUntil([&] { return m_seen.deleted == 1; });
    int after = m_seen.count - atStop;
    flooding = false;
    flood.join();
    EXPECT_TRUE(streaming);
    EXPECT_TRUE(ended);
    EXPECT_LE(after, 1);
}

}  // namespace
