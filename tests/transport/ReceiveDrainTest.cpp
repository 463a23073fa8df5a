// The receive thread reads everything queued after one wake-up, keeps order
// and the source-address check while doing so, and still sees Stop at once
// while datagrams pour in.
#include <gtest/gtest.h>
#include <linux/sock_diag.h>

#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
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

// What the data callback saw, recorded without a lock (a lock could put the
// receive thread to sleep). The first block can be held at a gate: a
// blocking read of an eventfd.
struct Seen {
    static const int kCapacity = 1024;
    int numbers[kCapacity] = {};
    std::atomic<int> count{0};
    std::atomic<int> deleted{0};
    std::atomic<pid_t> thread{0};
    int gate = -1;

    void Add(const char* data, int length)
    {
        int n = -1;
        if (length == static_cast<int>(kDatagram))
            memcpy(&n, data, sizeof(n));
        int at = count.load();
        if (at == 0)
            thread = static_cast<pid_t>(syscall(SYS_gettid));
        if (at < kCapacity)
            numbers[at] = n;
        count = at + 1;
        if (at == 0) {
            uint64_t v;
            if (gate >= 0 && read(gate, &v, sizeof(v)) < 0)
                return;
        }
    }
    bool WaitCount(int n)
    {
        return testutil::WaitUntil([&] { return count >= n; });
    }
};

// A field of /proc/self/task/<tid>/status, or of its stat ("state").
long ThreadFigure(pid_t tid, const std::string& name)
{
    std::string dir = "/proc/self/task/" + std::to_string(tid);
    if (name == "state") {
        std::ifstream in(dir + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string::size_type paren = text.rfind(')');
        return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : 0;
    }
    std::ifstream in(dir + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, name.size() + 1, name + ":") == 0)
            return atol(line.c_str() + name.size() + 1);
    }
    return -1;
}

// Waits until the thread sleeps and gives the times it went to sleep so far.
long SleepsOnceAsleep(pid_t tid)
{
    EXPECT_TRUE(testutil::WaitUntil([&] { return ThreadFigure(tid, "state") == 'S'; }));
    return ThreadFigure(tid, "voluntary_ctxt_switches");
}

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
// 200 in order, and only those, without sleeping in between: it goes to sleep
// once, when nothing is left.
TEST_F(ReceiveDrainTest, QueuedBurstIsDeliveredInOrderInOneWakeUp)
{
    unsigned short port = testutil::FreePort(SOCK_DGRAM);
    m_seen.gate = eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(m_seen.gate, 0);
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
    long before = SleepsOnceAsleep(m_seen.thread);
    uint64_t one = 1;
    ASSERT_EQ(static_cast<ssize_t>(sizeof(one)), write(m_seen.gate, &one, sizeof(one)));
    ASSERT_TRUE(m_seen.WaitCount(kBurst + 1));
    long after = SleepsOnceAsleep(m_seen.thread);
    EXPECT_EQ(1, after - before);
    EXPECT_EQ(kBurst + 1, m_seen.count.load());
    for (int n = 0; n <= kBurst; ++n)
        ASSERT_EQ(n, m_seen.numbers[n]) << "block " << n;
    EXPECT_EQ(0, w->Stop());
    EXPECT_TRUE(testutil::WaitUntil([&] { return m_seen.deleted == 1; }));
    close(m_seen.gate);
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
