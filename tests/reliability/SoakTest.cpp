// Soak: eight host threads make random calls on up to 100 handles at once
// (create, open live over UDP and TCP and recordings, play, pause, resume,
// seek, rate, PTZ, video parameters, grab, header, stop, destroy, downloads)
// against two bundled servers, one of them a separate process that is killed
// in the middle of the run and started again. Every host callback calls the
// API as well, for its own handle and for another. At the end every call has
// returned, and the process is back to its threads and descriptors; the
// resident memory is compared as well.
//
// SC_SOAK_SECONDS sets the length (default 12 s); SC_SOAK_REPORT names a file
// that receives the figures of the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "RtspTestFixture.h"
#include "StreamClient.h"
#include "player/ZorPlayer.h"
#include "player/ZorPlayerEngine.h"

namespace {

const int kThreads = 8;
const int kSlots = 100;

enum Op {
    kOpen, kPlay, kPause, kResume, kSeek, kRate, kPtz, kVideo, kQuery, kGrab, kStop, kDestroy, kOps
};
const char* const kOpNames[kOps] = {"open", "play", "pause", "resume", "seek", "rate", "ptz", "video", "query",
                                    "grab", "stop", "destroy"};

struct Counters {
    std::atomic<long> creates{0}, downloads{0}, calls{0}, succeeded{0}, callbacks{0}, nested{0}, blocks{0};
    std::atomic<long> perOp[kOps] = {};
};

// Shared by the workers and the callbacks.
struct SoakRun {
    std::atomic<int> slots[kSlots];
    // The host's percentage integer of every download: one each, kept until
    // the end, as a stopped download's receive thread may still write it.
    std::mutex percentLock;
    std::deque<int> percents;
    std::vector<std::string> urls;
    std::string downloadUrl;
    std::string dir;
    Counters count;
    int window = 0;
};
SoakRun* g_run = nullptr;

int AnyHandle()
{
    static thread_local std::minstd_rand rng(std::random_device{}());
    return g_run->slots[rng() % kSlots].load();
}

// Callbacks: each counts, and calls the API for its own handle and another.
int OnData(int handle, int, int, char*, int)
{
    long n = ++g_run->count.blocks;
    if (n % 64 == 0) {
        char header[64];
        StreamClient_GetHeader(handle, header, sizeof header);
        unsigned long t = 0;
        StreamClient_GetCurTime(AnyHandle(), &t);
        g_run->count.nested += 2;
    }
    return 0;
}

int OnMsg(int handle, int message, int, int)
{
    ++g_run->count.callbacks;
    char header[64];
    StreamClient_GetHeader(handle, header, sizeof header);
    int port = 0;
    StreamClient_GetPlayPort(AnyHandle(), &port);
    if (message == 14)
        StreamClient_Pause(handle);
    g_run->count.nested += 2;
    return 0;
}

int OnProgress(int handle, int, bool finished)
{
    ++g_run->count.callbacks;
    if (finished) {
        char header[64];
        StreamClient_GetHeader(handle, header, sizeof header);
        StreamClient_SetVolume(AnyHandle(), 10);
        g_run->count.nested += 2;
    }
    return 0;
}

class SoakSink : public IZorClientAdviseSink {
public:
    int OnSetupTimestamp(int) override { return Other(); }
    int OnOpenResult(int) override { return Other(); }
    int OnDisconnected() override { return Other(); }

private:
    int Other()
    {
        ++g_run->count.callbacks;
        int port = 0;
        StreamClient_GetPlayPort(AnyHandle(), &port);
        ++g_run->count.nested;
        return 0;
    }
};
SoakSink g_sink;

class Worker {
public:
    explicit Worker(unsigned int seed) : m_rng(seed) {}

    void Loop(const std::atomic<bool>& stop)
    {
        while (!stop.load())
            Step();
    }

private:
    unsigned int Pick(unsigned int n) { return m_rng() % n; }

    void Step()
    {
        int slot = static_cast<int>(Pick(kSlots));
        int h = g_run->slots[slot].load();
        if (h < 0) {
            Create(slot);
            return;
        }
        Op op = static_cast<Op>(Pick(100) < 4 ? kStop + Pick(2) : Pick(kStop));
        if (op == kGrab && Pick(20) != 0)
            op = kQuery;  // grabs wait up to 20 s for a picture: rare
        ++g_run->count.calls;
        ++g_run->count.perOp[op];
        if (Call(slot, h, op) >= 0)
            ++g_run->count.succeeded;
    }

    void Create(int slot)
    {
        int h;
        if (Pick(10) == 0) {
            h = CreateDownload(slot);
        } else {
            void* window = Pick(3) == 0 ? &g_run->window : nullptr;
            h = StreamClient_CreatePlayer(&g_sink, window, OnData, OnMsg, static_cast<int>(Pick(2)));
        }
        if (h < 0)
            return;
        ++g_run->count.creates;
        int empty = -1;
        if (!g_run->slots[slot].compare_exchange_strong(empty, h))
            StreamClient_Destroy(h);
    }

    // A download player, reached through the exported classes, then driven
    // through its handle like any other.
    int CreateDownload(int slot)
    {
        CZorPlayer* player = GetZorPlayerEngine()->CreatePlayer();
        if (player == nullptr)
            return -1;
        int h = player->m_index;
        int* percent;
        {
            std::lock_guard<std::mutex> lock(g_run->percentLock);
            g_run->percents.push_back(-1);
            percent = &g_run->percents.back();
        }
        player->InitDownload(percent, &g_sink, OnMsg, OnProgress, 0, 0);
        std::string path = g_run->dir + "/" + std::to_string(slot) + "-" + std::to_string(Pick(1000000));
        ++g_run->count.downloads;
        if (player->OpenDownload(g_run->downloadUrl.c_str(), path.c_str(), slot) == 0)
            ++g_run->count.succeeded;
        unlink(path.c_str());  // the receive thread writes on through its open file
        return h;
    }

    int Call(int slot, int h, Op op)
    {
        switch (op) {
        case kOpen: {
            std::string url = g_run->urls[Pick(static_cast<unsigned int>(g_run->urls.size()))];
            return StreamClient_OpenURL(h, &url[0], slot);
        }
        case kPlay: return StreamClient_Play(h);
        case kPause: return StreamClient_Pause(h);
        case kResume: return StreamClient_Resume(h);
        case kSeek: return StreamClient_RandomPlay(h, Pick(60));
        case kRate: return StreamClient_ChangeRate(h, static_cast<int>(Pick(9)) - 4);
        case kPtz: return StreamClient_PTZControl(h, Pick(80), 1, 2, 3, 4);
        case kVideo: {
            int b, c, s, u;
            return Pick(2) ? StreamClient_SetVideoParams(h, Pick(256), Pick(256), Pick(256), Pick(256))
                           : StreamClient_GetVideoParams(h, &b, &c, &s, &u);
        }
        case kQuery: {
            char header[64];
            unsigned long t = 0;
            StreamClient_GetCurTime(h, &t);
            StreamClient_SetVolume(h, static_cast<unsigned short>(Pick(100)));
            return StreamClient_GetHeader(h, header, sizeof header);
        }
        case kGrab: {
            std::string path = g_run->dir + "/grab" + std::to_string(slot) + ".bmp";
            int rc = StreamClient_GrabPic(h, path.c_str(), 0);
            unlink(path.c_str());
            return rc;
        }
        case kStop:
        case kDestroy: {
            if (!g_run->slots[slot].compare_exchange_strong(h, -1))
                return -1;
            return op == kStop ? StreamClient_Stop(h) : StreamClient_Destroy(h);
        }
        default: return -1;
        }
    }

    std::minstd_rand m_rng;
};

long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool Sanitized()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

// The second server: a process of its own on a fixed port, so it can be
// killed and started again at the same address.
class ServerProcess {
public:
    explicit ServerProcess(unsigned short port) : m_port(port) {}
    bool Start()
    {
        m_child = std::make_unique<testutil::ChildProcess>();
        if (!m_child->Start({SC_RTSP_SERVER_BIN, std::to_string(m_port), "--packets", "0", "--interval", "20",
                             "--size", "300", "--download-size", "100000"}))
            return false;
        return testutil::WaitUntil([this] { return m_child->Out().find('\n') != std::string::npos; });
    }
    void Kill() { m_child.reset(); }  // SIGKILL

private:
    unsigned short m_port;
    std::unique_ptr<testutil::ChildProcess> m_child;
};

int SoakSeconds()
{
    const char* text = getenv("SC_SOAK_SECONDS");
    int seconds = text != nullptr ? atoi(text) : 0;
    return seconds > 0 ? seconds : 12;
}

class SoakTest : public rtsptest::RtspTest {};

TEST_F(SoakTest, EightHostThreadsOnAHundredHandles)
{
    testsrv::Config config;
    config.packetCount = 0;
    config.packetIntervalMs = 20;
    config.packetSize = 300;
    config.downloadSize = 100000;
    StartServer(config);
    unsigned short portB = testutil::FreePort();
    ServerProcess serverB(portB);
    ASSERT_TRUE(serverB.Start());

    char dir[] = "/tmp/sc_soak_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    auto run = std::make_unique<SoakRun>();
    g_run = run.get();
    run->dir = dir;
    for (std::atomic<int>& s : run->slots)
        s = -1;
    std::string b = "rtsp://127.0.0.1:" + std::to_string(portB);
    run->urls = {Url(), Url("/record/a.mp4"), b + "/av_stream", b + "/record/b.mp4", Url("/av_stream\r\nX: 1")};
    run->downloadUrl = Url("/record/d.mp4");

    long fdsBefore = rtsptest::CountFds(), threadsBefore = rtsptest::CountThreads(), rssBefore = ResidentKiB();
    std::atomic<bool> stop{false};
    std::vector<std::future<void>> workers;
    for (int i = 0; i < kThreads; ++i) {
        workers.push_back(std::async(std::launch::async, [i, &stop] {
            Worker(static_cast<unsigned int>(1000 + i)).Loop(stop);
        }));
    }
    const int seconds = SoakSeconds();
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds) / 3);
    serverB.Kill();
    std::this_thread::sleep_for(std::chrono::seconds(seconds) / 6);
    EXPECT_TRUE(serverB.Start()) << "the second server did not start again";
    std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
    stop = true;
    // Every call returns: the longest waits are a grab (20 s) and an answer
    // (24 s), so a worker still busy after two minutes is stuck.
    for (std::future<void>& w : workers) {
        if (w.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
            fprintf(stderr, "soak: a host thread never returned from the library\n");
            abort();
        }
    }
    long peakThreads = rtsptest::CountThreads();
    for (std::atomic<int>& s : run->slots) {
        int h = s.exchange(-1);
        if (h >= 0)
            StreamClient_Destroy(h);
    }
    for (int h = 0; h < kSlots; ++h)  // players a callback stopped and created again
        StreamClient_Destroy(h);
    serverB.Kill();
    m_server.reset();
    bool back = testutil::WaitUntil(
        [&] { return rtsptest::CountThreads() <= threadsBefore && rtsptest::CountFds() <= fdsBefore; },
        std::chrono::seconds(60));
    long rssAfter = ResidentKiB();
    const Counters& c = run->count;
    std::string figures = "seconds " + std::to_string(seconds) + ", threads " + std::to_string(kThreads) +
                          ", handles " + std::to_string(kSlots) + ", creates " + std::to_string(c.creates) +
                          " (downloads " + std::to_string(c.downloads) + "), calls " + std::to_string(c.calls) +
                          " (" + std::to_string(c.succeeded) + " succeeded), callbacks " + std::to_string(c.callbacks) +
                          ", media blocks " + std::to_string(c.blocks) + ", calls from callbacks " +
                          std::to_string(c.nested) + "; threads " + std::to_string(threadsBefore) + " -> peak " +
                          std::to_string(peakThreads) + " -> " + std::to_string(rtsptest::CountThreads()) +
                          ", descriptors " + std::to_string(fdsBefore) + " -> " + std::to_string(rtsptest::CountFds()) +
                          ", resident KiB " + std::to_string(rssBefore) + " -> " + std::to_string(rssAfter);
    std::string ops;
    for (int i = 0; i < kOps; ++i)
        ops += std::string(i ? ", " : "") + kOpNames[i] + " " + std::to_string(c.perOp[i]);
    printf("soak: %s\nsoak calls: %s\n", figures.c_str(), ops.c_str());
    if (const char* report = getenv("SC_SOAK_REPORT"))
        std::ofstream(report, std::ios::app) << figures << "\n" << ops << "\n";
    EXPECT_TRUE(back) << figures;
    EXPECT_GT(c.calls, 1000);
    EXPECT_GT(c.blocks, 100);
    if (!Sanitized()) {
        EXPECT_LT(rssAfter - rssBefore, 64 * 1024) << figures;
    }
    g_run = nullptr;
    if (!back)
        run.release();  // threads still running may yet touch it
    std::string cleanup = std::string("rm -rf ") + dir;
    EXPECT_EQ(system(cleanup.c_str()), 0);
}

}  // namespace
