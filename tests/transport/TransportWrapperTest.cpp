/*
 * Tests CTransportWrapper end to end: Initialize, InitializeNW and InitDownload open an RTP
 * session from a trans_info, a receive thread passes each received packet to the host callback,
 * the renderer or the download file, and after Stop the wrapper is deleted, by its receive thread
 * when one runs. Host callbacks are plain functions, so they write into global Recorders guarded
 * by a mutex and condition variable, and the test thread waits on those with a timeout instead of
 * sleeping. ProbeWrapper counts deletions so a test can wait until the wrapper, its session and
 * its socket are released. SetUp clears all of this shared state before each test.
 */
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "RendoInspect.h"
#include "TestUtil.h"
#include "TransportTestUtil.h"
#include "render/ZORH264Renderer.h"
#include "transport/RtpSession.h"
#include "transport/Transmitter.h"
#include "transport/TransportWrapper.h"

using transtest::Pattern;
using transtest::UdpSender;

namespace {

const unsigned int kLocalhost = inet_addr("127.0.0.1");
// Distinct index and user values let each test check that the wrapper passes them through to the
// callbacks.
const int kIndex = 7;
const int kUser = 4242;

struct Block {
    int index;
    int user;
    int type;
    std::vector<char> data;
    // The figure InitializeNW callbacks receive; OnData records 0.
    unsigned long fileSize;
};

struct Progress {
    int index;
    int percent;
    bool finished;
    // -1 when no host integer is set.
    int hostPercent;  // the host's percentage integer when the callback ran
};

// What the host callbacks saw; filled on the receive thread.
class Recorder {
public:
    // Every change notifies all waiters, which re-check their predicates under the same mutex.
    void Add(Block b)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocks.push_back(std::move(b));
        m_changed.notify_all();
    }
    void AddProgress(Progress p)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progress.push_back(p);
        m_changed.notify_all();
    }
    bool WaitBlocks(size_t n)
    {
        return WaitFor([&] { return m_blocks.size() >= n; });
    }
    bool WaitProgress(size_t n)
    {
        return WaitFor([&] { return m_progress.size() >= n; });
    }
    bool WaitBytes(size_t n)
    {
        return WaitFor([&] {
            // Sums sizes across blocks because a TCP stream can arrive split differently from how
            // it was sent.
            size_t total = 0;
            for (const Block& b : m_blocks)
                total += b.data.size();
            return total >= n;
        });
    }
    // Returns a copy taken under the lock, so the caller can read it while the receive thread
    // keeps adding.
    std::vector<Block> Blocks()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blocks;
    }
    std::vector<Progress> ProgressReports()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_progress;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocks.clear();
        m_progress.clear();
    }

private:
    // Waits up to 10 s until `done` holds; it runs under the lock.
    bool WaitFor(const std::function<bool()>& done)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // wait_for with a predicate returns false only if it still fails after 10 seconds, so a
        // missing callback fails the test instead of hanging it.
        return m_changed.wait_for(lock, std::chrono::seconds(10), done);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Block> m_blocks;
    std::vector<Progress> m_progress;
};

Recorder g_data;
Recorder g_dataNW;
Recorder g_progress;
// Number of upcoming OnData calls that throw instead of recording.
std::atomic<int> g_throwsLeft{0};
// Incremented by ProbeWrapper's destructor.
std::atomic<int> g_deleted{0};
// The host integer of the running download, read only inside its callback
// (the receive thread writes it).
int* g_hostPercent = nullptr;

int OnData(int index, int user, int type, char* data, int length)
{
    // While throws are left, the data is not recorded and an exception leaves the callback into
    // the wrapper's receive thread.
    if (g_throwsLeft > 0) {
        --g_throwsLeft;
        throw std::runtime_error("host failure");
    }
    g_data.Add(Block{index, user, type, std::vector<char>(data, data + length), 0});
    return 0;
}

int OnDataNW(int index, int user, int type, char* data, int length, unsigned long fileSize)
{
    g_dataNW.Add(Block{index, user, type, std::vector<char>(data, data + length), fileSize});
    return 0;
}

int OnProgress(int index, int percent, bool finished)
{
    // Reads the host integer at callback time, which shows whether the wrapper stored the
    // percentage before calling.
    g_progress.AddProgress(Progress{index, percent, finished, g_hostPercent ? *g_hostPercent : -1});
    return 0;
}

// Counts its deletions, which the receive thread performs after Stop.
class ProbeWrapper : public CTransportWrapper {
public:
    // Deletions come through Stop, either at once or from the receive thread.
    ~ProbeWrapper() override { ++g_deleted; }
};

trans_info UdpInfo(unsigned short localPort, unsigned int remoteAddr = kLocalhost)
{
    // The second field is the remote port, left 0 for UDP; only datagrams from remoteAddr are
    // accepted.
    return trans_info{TRANS_MODE_UDP, 0, localPort, remoteAddr};
}

// True once the UDP port can be bound again, that is once the wrapper's
// session has closed its socket.
bool UdpPortFree(unsigned short port)
{
    // Binding the wildcard address fails while any socket still holds the port, so a true result
    // means the wrapper's socket is gone.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = transtest::Loopback("0.0.0.0", port);
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    close(fd);
    return ok;
}

// A datagram that starts with an RTP fixed header and carries `payload` bytes.
std::vector<char> RtpDatagram(size_t payload, int seq)
{
    // The pattern is seeded by seq so each datagram's bytes differ; the first four bytes are then
    // overwritten with version 2, payload type 96 and the big-endian sequence.
    std::vector<char> d = Pattern(12 + payload, seq);
    d[0] = static_cast<char>(0x80);
    d[1] = 96;
    d[2] = static_cast<char>(seq >> 8);
    d[3] = static_cast<char>(seq);
    return d;
}

class TransportWrapperTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_data.Clear();
        g_dataNW.Clear();
        g_progress.Clear();
        g_throwsLeft = 0;
        g_deleted = 0;
        // The renderer's inspection counters are shared across tests too.
        RendoInspect_Reset();
    }

    // Stops a running wrapper and waits for its thread to delete it.
    static void StopAndWait(CTransportWrapper* w, int deletedBefore = 0)
    {
        // Stop returns 0 at once; deletion may come later from the receive thread, hence the wait.
        EXPECT_EQ(0, w->Stop());
        // deletedBefore counts wrappers already deleted in the same test, so the second
        // StopAndWait waits for 2.
        EXPECT_TRUE(testutil::WaitUntil([&] { return g_deleted == deletedBefore + 1; }));
    }
};

TEST_F(TransportWrapperTest, RefusedArguments)
{
    unsigned short port = testutil::FreePort(SOCK_DGRAM);
    trans_info info = UdpInfo(port);
    int percent = -5;
    char missing[] = "/nonexistent-folder/download.bin";
    char path[] = "/tmp/unused";
    struct Case {
        const char* name;
        std::function<int(CTransportWrapper&)> call;
    } cases[] = {
        {"negative index", [&](CTransportWrapper& w) { return w.Initialize(-1, kUser, nullptr, OnData, &info); }},
        {"no info", [&](CTransportWrapper& w) { return w.Initialize(0, kUser, nullptr, OnData, nullptr); }},
        {"NW without window or callback",
         [&](CTransportWrapper& w) { return w.InitializeNW(0, kUser, nullptr, nullptr, &info); }},
        {"NW negative index", [&](CTransportWrapper& w) { return w.InitializeNW(-3, kUser, nullptr, OnDataNW, &info); }},
        {"download without path",
         [&](CTransportWrapper& w) { return w.InitDownload(nullptr, &percent, 0, kUser, OnProgress, 0, &info); }},
        {"download negative index",
         [&](CTransportWrapper& w) { return w.InitDownload(path, &percent, -1, kUser, OnProgress, 0, &info); }},
        {"download file not creatable",
         [&](CTransportWrapper& w) { return w.InitDownload(missing, &percent, 0, kUser, OnProgress, 0, &info); }},
    };
    // A fresh wrapper per case: a refused call must leave no renderer, session or file behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTransportWrapper w;
        EXPECT_EQ(-1, c.call(w));
        EXPECT_EQ(nullptr, w.m_renderer);
        EXPECT_EQ(nullptr, w.m_rtpSession);
        EXPECT_EQ(nullptr, w.m_dlFile);
    }
    // No refused download touched the percentage, and no case left the UDP port bound.
    EXPECT_EQ(-5, percent);
    EXPECT_TRUE(UdpPortFree(port));
}

TEST_F(TransportWrapperTest, FailedOpenReleasesWhatItMade)
{
    unsigned short port = testutil::FreePort(SOCK_DGRAM);
    // The holder binds the wildcard address on the port, so the session's bind of the same port
    // fails inside Initialize.
    int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = transtest::Loopback("0.0.0.0", port);
    ASSERT_EQ(0, bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
    trans_info info = UdpInfo(port);
    CTransportWrapper w;
    testing::internal::CaptureStdout();
    int rc = w.Initialize(kIndex, kUser, nullptr, OnData, &info);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    close(holder);
    EXPECT_EQ(-1, rc);
    // Initialize reports the failure on stdout and releases the renderer and session it created.
    EXPECT_NE(std::string::npos, out.find("kqv--------client CTransportWrapper Initialize failed 1!\n"));
    EXPECT_EQ(nullptr, w.m_renderer);
    EXPECT_EQ(nullptr, w.m_rtpSession);
}

TEST_F(TransportWrapperTest, TcpConnectFailureIsReported)
{
    // Remote port first, local port second; nothing listens on the remote free port, so the TCP
    // connect fails.
    trans_info info{TRANS_MODE_TCP, testutil::FreePort(), testutil::FreePort(), kLocalhost};
    CTransportWrapper w;
    testing::internal::CaptureStdout();
    int rc = w.InitializeNW(kIndex, kUser, nullptr, OnDataNW, &info);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(-1, rc);
    EXPECT_NE(std::string::npos, out.find("kqv--------TCP RTP Connect failed!\n"));
    EXPECT_EQ(nullptr, w.m_rtpSession);
}

// Every datagram, RTP header included and larger than any media packet,
// reaches each consumer once, whole, in order, with type 1.
TEST_F(TransportWrapperTest, UdpDatagramsReachEachConsumerWholeInOrder)
{
    unsigned short portA = testutil::FreePort(SOCK_DGRAM);
    unsigned short portB = testutil::FreePort(SOCK_DGRAM);
    trans_info infoA = UdpInfo(portA);
    trans_info infoB = UdpInfo(portB);
    ProbeWrapper* a = new ProbeWrapper();
    ProbeWrapper* b = new ProbeWrapper();
    // A uses the plain callback and B the NW one, whose every call carries the file size of
    // 123456.
    ASSERT_EQ(0, a->Initialize(kIndex, kUser, nullptr, OnData, &infoA));
    ASSERT_EQ(0, b->InitializeNW(kIndex + 1, kUser + 1, nullptr, OnDataNW, &infoB));
    EXPECT_EQ(0, b->SetFileSize(123456));

    // From a bare 12-byte header (size 0) up to 65000 + 12 = 65012 bytes, just under the IPv4 UDP
    // limit of 65507.
    const size_t sizes[] = {0, 1, 100, 1400, 5108, 5200, 20000, 65000};
    std::vector<std::vector<char>> sent;
    UdpSender toA(portA), toB(portB);
    for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); ++i) {
        sent.push_back(RtpDatagram(sizes[i], static_cast<int>(i)));
        ASSERT_TRUE(toA.Send(sent.back()));
        ASSERT_TRUE(toB.Send(sent.back()));
    }
    // Each wrapper's callback fills its own Recorder, so the two streams are checked separately.
    ASSERT_TRUE(g_data.WaitBlocks(sent.size()));
    ASSERT_TRUE(g_dataNW.WaitBlocks(sent.size()));
    std::vector<Block> gotA = g_data.Blocks();
    std::vector<Block> gotB = g_dataNW.Blocks();
    ASSERT_EQ(sent.size(), gotA.size());
    ASSERT_EQ(sent.size(), gotB.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i], gotA[i].data);
        EXPECT_EQ(sent[i], gotB[i].data);
        EXPECT_EQ(1, gotA[i].type);
        EXPECT_EQ(1, gotB[i].type);
        EXPECT_EQ(kIndex, gotA[i].index);
        EXPECT_EQ(kUser, gotA[i].user);
        EXPECT_EQ(kIndex + 1, gotB[i].index);
        EXPECT_EQ(kUser + 1, gotB[i].user);
        EXPECT_EQ(123456u, gotB[i].fileSize);
    }
    StopAndWait(a);
    // A was deleted already, so the count must reach 2.
    StopAndWait(b, 1);
    EXPECT_TRUE(UdpPortFree(portA));
    EXPECT_TRUE(UdpPortFree(portB));
}

TEST_F(TransportWrapperTest, DatagramsFromAnotherAddressAreDropped)
{
    unsigned short port = testutil::FreePort(SOCK_DGRAM);
    trans_info info = UdpInfo(port);
    ProbeWrapper* w = new ProbeWrapper();
    ASSERT_EQ(0, w->Initialize(kIndex, kUser, nullptr, OnData, &info));
    UdpSender stranger(port, "127.0.0.2"), server(port);
    ASSERT_TRUE(stranger.Send(Pattern(10, 1)));
    ASSERT_TRUE(server.Send(Pattern(20, 2)));
    ASSERT_TRUE(stranger.Send(Pattern(30, 3)));
    ASSERT_TRUE(server.Send(Pattern(40, 4)));
    ASSERT_TRUE(g_data.WaitBlocks(2));
    std::vector<Block> got = g_data.Blocks();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(Pattern(20, 2), got[0].data);
    EXPECT_EQ(Pattern(40, 4), got[1].data);
    StopAndWait(w);
}

// Empty datagrams from the server's address are skipped at once: a local
// process sending them between the media cannot stall the receive thread.
// Twenty to each packet, paced: a pause per empty datagram would take 40 s
// and overflow the socket buffer on the way.
TEST_F(TransportWrapperTest, EmptyDatagramsDoNotStallTheStream)
{
    unsigned short port = testutil::FreePort(SOCK_DGRAM);
    trans_info info = UdpInfo(port);
    ProbeWrapper* w = new ProbeWrapper();
    ASSERT_EQ(0, w->Initialize(kIndex, kUser, nullptr, OnData, &info));
    UdpSender server(port), flooder(port);
    const int kPackets = 100;
    for (int i = 0; i < kPackets; ++i) {
        for (int e = 0; e < 20; ++e)
            ASSERT_TRUE(flooder.Send({}));
        ASSERT_TRUE(server.Send(RtpDatagram(100, i)));
        // The pause keeps the socket buffer from filling with the empty datagrams.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(g_data.WaitBlocks(kPackets));
    std::vector<Block> got = g_data.Blocks();
    ASSERT_EQ(static_cast<size_t>(kPackets), got.size());
    for (int i = 0; i < kPackets; ++i)
        EXPECT_EQ(RtpDatagram(100, i), got[static_cast<size_t>(i)].data);
    StopAndWait(w);
}

TEST_F(TransportWrapperTest, TcpConnectsAndDeliversTheByteStream)
{
    transtest::TcpListener server;
    // Here the listener's port is the remote one, and Initialize connects to it.
    trans_info info{TRANS_MODE_TCP, server.Port(), testutil::FreePort(), kLocalhost};
    ProbeWrapper* w = new ProbeWrapper();
    ASSERT_EQ(0, w->Initialize(kIndex, kUser, nullptr, OnData, &info));
    int peer = server.Accept();
    ASSERT_GE(peer, 0);
    std::vector<char> stream = Pattern(300000, 9);
    // 300000 bytes in 7000-byte sends: 42 full sends and a last one of 6000.
    for (size_t at = 0; at < stream.size(); at += 7000) {
        size_t n = std::min<size_t>(7000, stream.size() - at);
        ASSERT_EQ(static_cast<ssize_t>(n), send(peer, stream.data() + at, n, MSG_NOSIGNAL));
    }
    // Reads need not match the sends, so the wait counts bytes, not blocks.
    ASSERT_TRUE(g_data.WaitBytes(stream.size()));
    std::vector<char> got;
    for (const Block& b : g_data.Blocks()) {
        EXPECT_EQ(1, b.type);
        got.insert(got.end(), b.data.begin(), b.data.end());
    }
    EXPECT_EQ(stream, got);
    close(peer);  // the server goes away; the thread waits for Stop
    StopAndWait(w);
}

struct DownloadCase {
    unsigned int fileSize;
    std::vector<size_t> blocks;
    std::vector<Progress> expected;
};

TEST_F(TransportWrapperTest, DownloadWritesTheBytesAndReportsProgress)
{
    const DownloadCase cases[] = {
        {4000, {1000, 3000}, {{kIndex, 25, false, 25}, {kIndex, 100, true, 100}}},
        {100, {29}, {{kIndex, 28, false, 28}}},
        {0, {10}, {{kIndex, 100, true, 100}}},
    };
    for (const DownloadCase& c : cases) {
        SCOPED_TRACE(c.fileSize);
        g_progress.Clear();
        g_deleted = 0;
        // mkstemp creates the file and fills in the X's; it is closed at once since the wrapper
        // opens the path itself.
        char path[] = "/tmp/sc_download_XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        unsigned short port = testutil::FreePort(SOCK_DGRAM);
        trans_info info = UdpInfo(port);
        int percent = -1;
        g_hostPercent = &percent;
        ProbeWrapper* w = new ProbeWrapper();
        w->SetFileSize(c.fileSize);
        ASSERT_EQ(0, w->InitDownload(path, &percent, kIndex, kUser, OnProgress, 3, &info));
        EXPECT_EQ(nullptr, w->m_renderer);
        // 3 is the delay passed to InitDownload; a download uses no renderer.
        EXPECT_EQ(3, w->m_dlDelay);
        UdpSender server(port);
        std::vector<char> all;
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            std::vector<char> block = Pattern(c.blocks[i], static_cast<int>(i));
            all.insert(all.end(), block.begin(), block.end());
            ASSERT_TRUE(server.Send(block));
            // Waiting for each report before the next send keeps one report per datagram in a
            // known order.
            ASSERT_TRUE(g_progress.WaitProgress(i + 1));
        }
        std::vector<Progress> got = g_progress.ProgressReports();
        ASSERT_EQ(c.expected.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(c.expected[i].index, got[i].index);
            EXPECT_EQ(c.expected[i].percent, got[i].percent);
            EXPECT_EQ(c.expected[i].finished, got[i].finished);
            EXPECT_EQ(c.expected[i].hostPercent, got[i].hostPercent);
        }
        StopAndWait(w);  // releasing closes and so flushes the file
        g_hostPercent = nullptr;
        std::ifstream file(path, std::ios::binary);
        std::vector<char> written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The file holds every block in sending order.
        EXPECT_EQ(all, written);
        unlink(path);
    }
}

// Bytes beyond the announced size: the figure goes past 100, and a server
// that announces far less than it sends saturates it instead of overflowing.
TEST_F(TransportWrapperTest, ProgressBeyondTheAnnouncedSize)
{
    const struct {
        unsigned int fileSize;
        unsigned int bytes;
        int percent;
    } cases[] = {
        {4000, 4100, 102},
        {1, 3000000000u, INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileSize);
        g_progress.Clear();
        int percent = -1;
        // A wrapper on the stack with no session or thread: AddDownloaded runs on the test thread
        // with fields set by hand.
        CTransportWrapper w;
        w.m_index = kIndex;
        w.m_dlProgress = OnProgress;
        w.m_dlPercent = &percent;
        w.SetFileSize(c.fileSize);
        // 4100 * 100 / 4000 = 102.5, kept as 102; 3000000000 bytes against 1 is far beyond an int,
        // so the figure stops at INT_MAX. Both count as finished.
        EXPECT_EQ(c.percent, w.AddDownloaded(c.bytes));
        EXPECT_EQ(c.percent, percent);
        std::vector<Progress> got = g_progress.ProgressReports();
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(c.percent, got[0].percent);
        EXPECT_TRUE(got[0].finished);
    }
}

TEST_F(TransportWrapperTest, ThrowingCallbackIsContainedAndStreamGoesOn)
{
    unsigned short port = testutil::FreePort(SOCK_DGRAM);
    trans_info info = UdpInfo(port);
    g_throwsLeft = 2;
    testing::internal::CaptureStdout();
    ProbeWrapper* w = new ProbeWrapper();
    ASSERT_EQ(0, w->Initialize(kIndex, kUser, nullptr, OnData, &info));
    UdpSender server(port);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(server.Send(Pattern(50, i)));
    // The result is kept rather than asserted so the stdout capture below always ends, even on a
    // timeout.
    bool delivered = g_data.WaitBlocks(1);
    StopAndWait(w);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(delivered);
    // The first two datagrams went to the throwing calls, so the one delivered block is the third.
    EXPECT_EQ(Pattern(50, 2), g_data.Blocks()[0].data);
    EXPECT_EQ(2, transtest::CountLines(out, "kqv----------data callback exception!\n"));
    // Each of the three datagrams is logged on receipt, including the two whose callback threw.
    EXPECT_EQ(3, transtest::CountLines(out, "kqv----------RecvPacket, Packet length is 50.\n"));
}

TEST_F(TransportWrapperTest, ResetDataCallBackSwitchesConsumers)
{
    unsigned short port = testutil::FreePort(SOCK_DGRAM);
    trans_info info = UdpInfo(port);
    ProbeWrapper* w = new ProbeWrapper();
    ASSERT_EQ(0, w->InitializeNW(kIndex, kUser, nullptr, OnDataNW, &info));
    UdpSender server(port);
    ASSERT_TRUE(server.Send(Pattern(5, 1)));
    ASSERT_TRUE(g_dataNW.WaitBlocks(1));
    // Setting the plain callback keeps the NW one, so the second datagram reaches both.
    EXPECT_EQ(0, w->ResetDataCallBack(OnData));
    ASSERT_TRUE(server.Send(Pattern(6, 2)));
    ASSERT_TRUE(g_data.WaitBlocks(1));
    EXPECT_TRUE(g_dataNW.WaitBlocks(2));  // NW keeps receiving beside it
    StopAndWait(w);
}

TEST_F(TransportWrapperTest, StopOfAWrapperThatNeverStartedDeletesIt)
{
    ProbeWrapper* idle = new ProbeWrapper();
    // With no receive thread, Stop deletes at once: the count is 1 right after the call.
    EXPECT_EQ(0, idle->Stop());
    EXPECT_EQ(1, g_deleted);
    ProbeWrapper* failed = new ProbeWrapper();
    trans_info info = UdpInfo(testutil::FreePort(SOCK_DGRAM));
    // A failed Initialize starts no thread either, so Stop deletes at once.
    EXPECT_EQ(-1, failed->Initialize(-1, kUser, nullptr, OnData, &info));
    EXPECT_EQ(0, failed->Stop());
    EXPECT_EQ(2, g_deleted);
}

TEST_F(TransportWrapperTest, MediaSocketOnDescriptorZero)
{
    transtest::FreeStdin freeStdin;
    unsigned short port = testutil::FreePort(SOCK_DGRAM);
    trans_info info = UdpInfo(port);
    ProbeWrapper* w = new ProbeWrapper();
    ASSERT_EQ(0, w->Initialize(kIndex, kUser, nullptr, OnData, &info));
    // The session's socket took descriptor 0, and the wrapper still receives on it.
    ASSERT_EQ(0, w->m_rtpSession->m_transmitter->GetHandle());
    UdpSender server(port);
    ASSERT_TRUE(server.Send(Pattern(33, 1)));
    ASSERT_TRUE(g_data.WaitBlocks(1));
    EXPECT_EQ(Pattern(33, 1), g_data.Blocks()[0].data);
    StopAndWait(w);
}

// Packets go to the renderer it was given only while the wrapper has a
// window; the wrapper owns the renderer and its thread releases it.
TEST_F(TransportWrapperTest, RendererIsFedOnlyWhileAWindowIsSet)
{
    char header[] = "HDR-0123456789";
    const int headerLen = static_cast<int>(sizeof(header) - 1);
    void* window = reinterpret_cast<void*>(0x1000);
    unsigned short port = testutil::FreePort(SOCK_DGRAM);
    trans_info info = UdpInfo(port);
    ProbeWrapper* w = new ProbeWrapper();
    CZORH264Renderer* renderer = new CZORH264Renderer();
    w->SetRenderer(renderer);
    ASSERT_EQ(0, w->Initialize(kIndex, kUser, nullptr, OnData, &info));
    // Initialize keeps the renderer set before it.
    EXPECT_EQ(renderer, w->m_renderer);
    // The renderer has a port, but the wrapper has no window: nothing is fed.
    ASSERT_EQ(0, renderer->Init(kIndex, window, false));
    ASSERT_EQ(0, renderer->OnHeader(header, headerLen));
    int port0 = renderer->GetPlayChannel();
    ASSERT_GE(port0, 0);
    UdpSender server(port);
    ASSERT_TRUE(server.Send(Pattern(100, 1)));
    ASSERT_TRUE(g_data.WaitBlocks(1));
    RendoPortInfo portInfo;
    ASSERT_EQ(1, RendoInspect_GetPortInfo(port0, &portInfo));
    // The callback saw the packet but the renderer's port got no bytes, as the wrapper has no
    // window yet.
    EXPECT_EQ(0u, portInfo.inputBytes);

    // Moving to a window opens a new port, starts it, and feeds it.
    void* other = reinterpret_cast<void*>(0x2000);
    // The renderer moves to the other window first, opening a new play channel; then the wrapper
    // gets the same window and starts feeding.
    EXPECT_EQ(0, renderer->ResetWndHandle(other, kIndex, header, headerLen, false));
    EXPECT_EQ(0, w->ResetWndHandle(other));
    EXPECT_EQ(other, w->m_wnd.load());
    int port1 = renderer->GetPlayChannel();
    ASSERT_GE(port1, 0);
    ASSERT_TRUE(server.Send(Pattern(200, 2)));
    ASSERT_TRUE(server.Send(Pattern(300, 3)));
    ASSERT_TRUE(g_data.WaitBlocks(3));
    ASSERT_EQ(1, RendoInspect_GetPortInfo(port1, &portInfo));
    // 200 + 300 = 500 bytes: both datagrams after the switch and not the first one.
    EXPECT_EQ(500u, portInfo.inputBytes);
    EXPECT_EQ(other, portInfo.window);
    StopAndWait(w);
    EXPECT_EQ(0, RendoInspect_PortsInUse());  // the thread released the renderer's port
}

}  // namespace
