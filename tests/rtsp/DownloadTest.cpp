// Download of recordings through the exported player classes: the file, the
// progress reports, the SETUP text and the refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "RtspTestFixture.h"
#include "player/ZorPlayer.h"
#include "player/ZorPlayerEngine.h"

using rtsptest::Recorder;

namespace {

// Reads the whole file as bytes so the comparisons see its exact contents.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The host's percentage integer. The receive thread of a stopped download
// may still write it once after Stop returns (nobody joins that thread), so
// each test gets a slot of its own that outlives the test.
int& NewPercentSlot()
{
    // 64 slots are handed out in turn, so the 65th test reuses the first slot.
    static int slots[64];
    static std::atomic<unsigned int> next{0};
    int& slot = slots[next++ % 64];
    // -1 marks a slot that no report has written yet.
    slot = -1;
    return slot;
}

// Waits for the report that says finished; every report up to it rose or
// stayed. Returns the reports.
std::vector<std::pair<int, bool>> RisingToFinished()
{
    EXPECT_TRUE(Recorder::Get().WaitFor([] {
        auto p = Recorder::Get().ProgressReports();
        return !p.empty() && p.back().second;
    }));
    auto reports = Recorder::Get().ProgressReports();
    // Each report's percentage must be no lower than the one before it.
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_LE(reports[i - 1].first, reports[i].first);
    return reports;
}

class DownloadTest : public rtsptest::RtspTest {
protected:
    void SetUp() override
    {
        RtspTest::SetUp();
        // mkdtemp fills in the XXXXXX in place, so the template must be a writable array.
        char dir[] = "/tmp/sc_dl_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        m_path = m_dir + "/rec.bin";
        m_player = GetZorPlayerEngine()->CreatePlayer();
        ASSERT_NE(m_player, nullptr);
    }
    void TearDown() override
    {
        // m_player is null once StopPlayer or a test has released it, so it is never destroyed
        // twice.
        if (m_player != nullptr) {
            m_player->Destroy();
            GetZorPlayerEngine()->DestroyPlayer(m_player);
        }
        RtspTest::TearDown();
        // The file is removed first, because rmdir removes only an empty folder.
        unlink(m_path.c_str());
        rmdir(m_dir.c_str());
    }
    int Open(int linkMode = 0, int delay = 3, const char* path = "")
    {
        m_player->InitDownload(&m_percent, &m_sink, rtsptest::OnMsg, rtsptest::OnProgress, delay, linkMode);
        std::string url = Url("/record/rec001.mp4");
        // The empty-string default stands for m_path. A null or any other path is passed on as
        // given, so Open(0, 3, nullptr) hands OpenDownload a null path.
        return m_player->OpenDownload(url.c_str(), path != nullptr && *path == 0 ? m_path.c_str() : path, 5);
    }
    void StopPlayer()
    {
        // The player goes back to the engine and is forgotten, so TearDown skips it.
        EXPECT_EQ(m_player->Stop(), 0);
        GetZorPlayerEngine()->DestroyPlayer(m_player);
        m_player = nullptr;
    }

    std::string m_dir;
    std::string m_path;
    CZorPlayer* m_player = nullptr;
    // Each fixture instance takes a fresh slot when it is constructed.
    int& m_percent = NewPercentSlot();
};

TEST_F(DownloadTest, RecordingArrivesByteForByteWithRisingProgress)
{
    testsrv::Config config;
    // 3 << 20 is 3 MiB of recording.
    config.downloadSize = 3 << 20;
    StartServer(config);
    ASSERT_EQ(Open(), 0);
    // Exactly one open result of 1 reaches the sink, and one message 2 with 1 reaches the host.
    EXPECT_EQ(Recorder::Get().EventsWith("sink:"), std::vector<std::string>{"sink:open:1"});
    EXPECT_EQ(Recorder::Get().EventsWith("msg:"), std::vector<std::string>{"msg:2:1"});
    std::vector<std::pair<int, bool>> reports = RisingToFinished();
    EXPECT_EQ(reports.back(), std::make_pair(100, true));
    EXPECT_EQ(m_percent, 100);
    StopPlayer();
    ASSERT_TRUE(m_server->WaitForMethod("TEARDOWN").has_value());
    m_server.reset();
    ASSERT_TRUE(BackToBaseline());
    // With the server gone, the file must equal the recording the server derives from the same
    // config.
    EXPECT_EQ(ReadFile(m_path), testsrv::RtspTestServer::Recording(config));
}

TEST_F(DownloadTest, SetupCarriesDownloadAndDelayLines)
{
    StartServer();
    ASSERT_EQ(Open(0, 3), 0);
    const testsrv::Request setup = m_server->Requests().at(0);
    // Delay:3 comes from Open's delay argument, and the TCP transport comes from link mode 0.
    EXPECT_NE(setup.text.find("\r\nCSeq: 1\r\nDownload:1\r\nDelay:3\r\nTransport: RTP/AVP/TCP;unicast;client_port="),
              std::string::npos)
        << setup.text;
}

struct FirstReport {
    const char* name;
    // fileSize is the size the server holds, sendFileSize says whether the server sends it, and
    // expected is the first (percent, finished) report.
    std::optional<std::uint32_t> fileSize;
    bool sendFileSize;
    std::pair<int, bool> expected;
};

class FirstReportTest : public DownloadTest, public ::testing::WithParamInterface<FirstReport> {};

// The header counts as downloaded; the first report comes before the open
// returns.
TEST_P(FirstReportTest, FollowsTheOpenAtOnce)
{
    testsrv::Config config;
    config.fileSize = GetParam().fileSize;
    config.downloadFileSize = GetParam().sendFileSize;
    // With downloadSize 0 only the header arrives, so the single report rests on the file size
    // alone.
    config.downloadSize = 0;
    StartServer(config);
    ASSERT_EQ(Open(), 0);
    auto reports = Recorder::Get().ProgressReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], GetParam().expected);
    EXPECT_EQ(m_percent, GetParam().expected.first);
    EXPECT_EQ(Recorder::Get().Events().front(), "sink:open:1");
}

// A size of 1000000 leaves the header at 0 and unfinished, while 40 bytes or no size at all gives
// 100 and finished.
INSTANTIATE_TEST_SUITE_P(FileSizes, FirstReportTest,
                         ::testing::Values(FirstReport{"Large", 1000000u, true, {0, false}},
                                           FirstReport{"HeaderOnly", 40u, true, {100, true}},
                                           FirstReport{"Missing", std::nullopt, false, {100, true}}),
                         [](const ::testing::TestParamInfo<FirstReport>& info) { return std::string(info.param.name); });

// A null path, link mode 1 and a 1024-character path are each refused with -1 before any
// connection, request or event.
TEST_F(DownloadTest, NullPathAndUdpAreRefusedWithoutConnecting)
{
    StartServer();
    EXPECT_EQ(Open(0, 3, nullptr), -1);
    EXPECT_EQ(Open(1, 3), -1);
    std::string longPath(1024, 'p');
    EXPECT_EQ(Open(0, 3, longPath.c_str()), -1);
    EXPECT_TRUE(m_server->Requests().empty());
    EXPECT_EQ(m_server->OpenConnections(), 0);
    EXPECT_TRUE(Recorder::Get().Events().empty());
}

TEST_F(DownloadTest, MissingFolderReportsFailure)
{
    StartServer();
    std::string path = m_dir + "/no/such/folder/rec.bin";
    // The open still reports to the sink, with 0 and then message 2 with 0, before it returns -1.
    EXPECT_EQ(Open(0, 3, path.c_str()), -1);
    EXPECT_EQ(Recorder::Get().Events(), (std::vector<std::string>{"sink:open:0", "msg:2:0"}));
}

TEST_F(DownloadTest, StopHalfWayKeepsWhatArrived)
{
    testsrv::Config config;
    // 48 MiB sent in 1 KiB chunks keeps the download running when Stop comes after the fourth
    // report.
    config.downloadSize = 48 << 20;
    config.downloadChunk = 1024;
    StartServer(config);
    ASSERT_EQ(Open(), 0);
    ASSERT_TRUE(Recorder::Get().WaitFor([] { return Recorder::Get().ProgressReports().size() > 3; }));
    StopPlayer();
    m_server.reset();
    ASSERT_TRUE(BackToBaseline());
    std::string file = ReadFile(m_path);
    std::string recording = testsrv::RtspTestServer::Recording(config);
    EXPECT_FALSE(file.empty());
    // What arrived must be a leading part of the recording, no longer than it and equal byte for
    // byte.
    EXPECT_LE(file.size(), recording.size());
    EXPECT_EQ(file, recording.substr(0, file.size()));
}

// A host whose progress callback calls the API for its own handle while the
// download opens: the receive thread reports first (the host is slow to take
// the open report), and its callback waits for the handle that the opening
// thread holds. The open must still return, and the call then go through.
std::atomic<bool> g_stopCalled{false};
// -2 means the callback has not made its call yet.
std::atomic<int> g_reentrantResult{-2};

int StopWhenFinished(int handle, int percent, bool finished)
{
    Recorder::Get().Progress(percent, finished);
    // exchange lets only the first finished report call Stop, even if more reports follow.
    if (finished && !g_stopCalled.exchange(true))
        g_reentrantResult = StreamClient_Stop(handle);
    return 0;
}

int ReadHeaderOnEveryReport(int handle, int percent, bool finished)
{
    char header[64];
    g_reentrantResult = StreamClient_GetHeader(handle, header, sizeof header);
    Recorder::Get().Progress(percent, finished);
    return 0;
}

class SlowSink : public rtsptest::Sink {
public:
    // The 300 ms delay makes the receive thread report progress before the open result is taken.
    int OnOpenResult(int result) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return Sink::OnOpenResult(result);
    }
};

struct ReentrantProgress {
    const char* name;
    ProgressCallBack progress;
    bool stops;
};

// Lets gtest print a parameter by its name.
void PrintTo(const ReentrantProgress& p, std::ostream* out)
{
    *out << p.name;
}

class ReentrantProgressTest : public DownloadTest, public ::testing::WithParamInterface<ReentrantProgress> {};

TEST_P(ReentrantProgressTest, OpenReturnsAndTheCallGoesThrough)
{
    testsrv::Config config;
    config.downloadSize = 2000;
    config.fileSize = 2000;  // finished by the recording alone
    StartServer(config);
    g_stopCalled = false;
    g_reentrantResult = -2;
    SlowSink sink;
    CZorPlayer* player = m_player;
    player->InitDownload(&m_percent, &sink, rtsptest::OnMsg, GetParam().progress, 3, 0);
    std::string url = Url("/record/rec001.mp4");
    std::string path = m_path;
    // The open runs on its own thread so a blocked call is caught by the 30 s wait instead of
    // hanging the test.
    auto open = std::async(std::launch::async, [=] { return player->OpenDownload(url.c_str(), path.c_str(), 5); });
    if (open.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // A std::async future blocks in its destructor until its task ends. Moving it to the heap
        // and never deleting it lets the test go on.
        new std::future<int>(std::move(open));  // stuck for good: leave it
        // This keeps TearDown from destroying the player that the stuck open still uses.
        m_player = nullptr;
        FAIL() << "OpenDownload did not return";
    }
    EXPECT_EQ(open.get(), 0);
    // Waits until a callback has made its API call.
    ASSERT_TRUE(testutil::WaitUntil([] { return g_reentrantResult != -2; }));
    if (GetParam().stops) {
        EXPECT_EQ(g_reentrantResult, 0);
        m_player = nullptr;  // the flat Stop freed the handle
        ASSERT_TRUE(m_server->WaitForMethod("TEARDOWN").has_value());
    } else {
        // GetHeader must return the length of the server's default header.
        EXPECT_EQ(g_reentrantResult, static_cast<int>(testsrv::Config::DefaultHeader().size()));
    }
    // Whichever call was made, the reports must still rise to a finished one.
    RisingToFinished();
}

INSTANTIATE_TEST_SUITE_P(Calls, ReentrantProgressTest,
                         ::testing::Values(ReentrantProgress{"Stop", StopWhenFinished, true},
                                           ReentrantProgress{"GetHeader", ReadHeaderOnEveryReport, false}),
                         [](const ::testing::TestParamInfo<ReentrantProgress>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
