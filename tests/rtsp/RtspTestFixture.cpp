#include "RtspTestFixture.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace rtsptest {

Recorder& Recorder::Get()
{
    // Never destroyed: detached receive threads of earlier players may have
    // written to it, and nothing orders those writes before exit handlers.
    static Recorder* recorder = new Recorder;
    return *recorder;
}

void Recorder::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
    m_header.clear();
    m_media.clear();
    m_blocks = 0;
    m_fileSizes.clear();
    m_progress.clear();
}

void Recorder::Event(const std::string& e)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(e);
    m_cond.notify_all();
}

void Recorder::Data(int type, const char* data, int length, unsigned long fileSize)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (type == 0) {
        m_header.assign(data, static_cast<size_t>(length));
        m_events.push_back("data:0:" + std::to_string(length));
    } else {
        m_media.append(data, static_cast<size_t>(length));
        ++m_blocks;
    }
    m_fileSizes.push_back(fileSize);
    m_cond.notify_all();
}

void Recorder::Progress(int percent, bool finished)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progress.emplace_back(percent, finished);
    m_events.push_back("progress:" + std::to_string(percent) + ":" + (finished ? "1" : "0"));
    m_cond.notify_all();
}

std::vector<std::string> Recorder::Events()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

std::vector<std::string> Recorder::EventsWith(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& e : Events())
        if (e.compare(0, prefix.size(), prefix) == 0)
            out.push_back(e);
    return out;
}

std::string Recorder::Header()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_header;
}

std::string Recorder::Media()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_media;
}

int Recorder::Blocks()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks;
}

std::vector<unsigned long> Recorder::FileSizes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fileSizes;
}

std::vector<std::pair<int, bool>> Recorder::ProgressReports()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
}

bool Recorder::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        lock.unlock();
        bool ok = done();
        lock.lock();
        if (ok)
            return true;
        if (m_cond.wait_until(lock, end) == std::cv_status::timeout) {
            lock.unlock();
            return done();
        }
    }
}

int Sink::OnSetupTimestamp(int timestamp)
{
    Recorder::Get().Event("sink:ts:" + std::to_string(timestamp));
    return 0;
}

int Sink::OnOpenResult(int result)
{
    Recorder::Get().Event("sink:open:" + std::to_string(result));
    return 0;
}

int Sink::OnDisconnected()
{
    Recorder::Get().Event("sink:lost");
    return 0;
}

int OnData(int, int, int type, char* data, int length)
{
    Recorder::Get().Data(type, data, length, 0);
    return 0;
}

int OnDataNW(int, int, int type, char* data, int length, unsigned long fileSize)
{
    Recorder::Get().Data(type, data, length, fileSize);
    return 0;
}

int OnMsg(int, int message, int param, int)
{
    Recorder::Get().Event("msg:" + std::to_string(message) + ":" + std::to_string(param));
    return 0;
}

int OnProgress(int, int percent, bool finished)
{
    Recorder::Get().Progress(percent, finished);
    return 0;
}

namespace {
int CountEntries(const char* dir)
{
    DIR* d = opendir(dir);
    if (d == nullptr)
        return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            ++n;
    closedir(d);
    return n - 1;  // the directory stream itself (for fd), or nothing
}

// Both ports of the pair can be bound over UDP and over TCP; a TCP port
// left in TIME_WAIT counts as free, as the library binds it with
// SO_REUSEADDR.
bool PairFree(unsigned short port)
{
    for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
        for (unsigned short p : {port, static_cast<unsigned short>(port + 1)}) {
            int fd = socket(AF_INET, type, 0);
            int on = 1;
            if (type == SOCK_STREAM)
                setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(p);
            bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
            close(fd);
            if (!ok)
                return false;
        }
    }
    return true;
}
}  // namespace

int CountFds()
{
    return CountEntries("/proc/self/fd");
}

int CountThreads()
{
    return CountEntries("/proc/self/task") + 1;
}

void RtspTest::SetUp()
{
    static bool initialised = false;
    if (!initialised)
        InitStreamClientLib();
    UseFreePorts();
    if (!initialised) {
        initialised = true;
        WarmUp();
    }
    Recorder::Get().Reset();
    m_baseFds = CountFds();
    m_baseThreads = CountThreads();
}

// Plays a stream once over each transport, with a window, so that what the
// library and the decoder keep for the whole process exists before the
// descriptor and thread counts are taken.
void RtspTest::WarmUp()
{
    testsrv::RtspTestServer server;
    ASSERT_TRUE(server.Start());
    std::string url = "rtsp://127.0.0.1:" + std::to_string(server.Port()) + "/av_stream";
    static int window = 0;
    for (int linkMode : {0, 1}) {
        int h = StreamClient_CreatePlayer(nullptr, &window, OnData, OnMsg, linkMode);
        StreamClient_OpenURL(h, &url[0], 0);
        StreamClient_Play(h);
        server.WaitForMediaBytes(1);
        StreamClient_Stop(h);
    }
    server.Stop();
    testutil::WaitUntil([] { return CountThreads() <= 1; }, std::chrono::seconds(2));
}

void RtspTest::TearDown()
{
    if (m_server)
        m_server->Stop();
}

void RtspTest::StartServer(testsrv::Config config)
{
    m_server = std::make_unique<testsrv::RtspTestServer>(std::move(config));
    for (const testsrv::Rule& rule : m_rules)
        m_server->AddRule(rule);
    ASSERT_TRUE(m_server->Start());
}

std::string RtspTest::Url(const std::string& path) const
{
    return "rtsp://127.0.0.1:" + std::to_string(m_server->Port()) + path;
}

// Several pairs, as a stopped stream releases its port pair from its own
// thread shortly after the pair went back to the pool. Each process takes
// its pairs from its own stretch of ports (by process id) below the range
// the system hands out for ephemeral ports, so that neither test processes
// running side by side nor the servers' own sockets take the same ones.
void RtspTest::UseFreePorts()
{
    CZorPlayerEngine* engine = GetZorPlayerEngine();
    while (engine->GetUdpPort() != 0) {
    }
    while (engine->GetTcpPort() != 0) {
    }
    const int kPairs = 40;
    unsigned int base = 12000u + static_cast<unsigned int>(getpid() % 240) * 2u * kPairs;
    int pairs = 0;
    for (unsigned int port = base; port < base + 2u * kPairs; port += 2) {
        if (PairFree(static_cast<unsigned short>(port))) {
            engine->ReleaseUdpPort(static_cast<unsigned short>(port));
            engine->ReleaseTcpPort(static_cast<unsigned short>(port));
            ++pairs;
        }
    }
    ASSERT_GT(pairs, 0) << "no free port pair";
}

bool RtspTest::BackToBaseline()
{
    return testutil::WaitUntil([this] { return CountThreads() <= m_baseThreads && CountFds() <= m_baseFds; },
                               std::chrono::seconds(10));
}

}  // namespace rtsptest
