// The stream source on its own, before any connection: refused
// initialisations and opens, controls without a client, the live/file rule,
// and a close that sends nothing and still ends the source.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "RtspTestFixture.h"
#include "rtsp/RtspSource.h"

namespace {

using SourceTest = rtsptest::RtspTest;

TEST_F(SourceTest, RefusedInitialisationsStartNothing)
{
    rtsptest::Sink sink;
    int window = 0;
    struct Case {
        const char* name;
        std::function<int(CRtspSource&)> init;
    };
    const Case cases[] = {
        {"no sink, no message callback",
         [](CRtspSource& s) { return s.Init(0, 0, nullptr, nullptr, rtsptest::OnData, nullptr, 1); }},
        {"negative index", [&](CRtspSource& s) { return s.Init(-1, 0, nullptr, &sink, nullptr, nullptr, 1); }},
        {"NW: no window, no data callback",
         [&](CRtspSource& s) { return s.InitNW(0, 0, nullptr, &sink, nullptr, rtsptest::OnMsg, 1); }},
        {"NW: no sink, no message callback",
         [&](CRtspSource& s) { return s.InitNW(0, 0, &window, nullptr, rtsptest::OnDataNW, nullptr, 1); }},
        {"NW: negative index",
         [&](CRtspSource& s) { return s.InitNW(-2, 0, &window, &sink, rtsptest::OnDataNW, nullptr, 1); }},
        {"download over UDP",
         [&](CRtspSource& s) { return s.InitDownload(&window, 0, 0, &sink, nullptr, rtsptest::OnProgress, 0, 1); }},
    };
    for (const Case& c : cases) {
        // No thread owns a source whose initialisation failed.
        std::unique_ptr<CRtspSource> source(new CRtspSource());
        EXPECT_EQ(c.init(*source), -1) << c.name;
        EXPECT_EQ(source->m_transport, nullptr) << c.name;
    }
    EXPECT_EQ(rtsptest::CountThreads(), m_baseThreads);
}

TEST_F(SourceTest, ControlsWithoutClientFailAndCloseEndsTheSource)
{
    CRtspSource* source = new CRtspSource();
    ASSERT_EQ(source->Init(0, 0, nullptr, &m_sink, nullptr, nullptr, 1), 0);
    EXPECT_EQ(source->Begin(), -1);
    EXPECT_EQ(source->Pause(), -1);
    EXPECT_EQ(source->HeartBeat(), -1);
    EXPECT_EQ(source->Teardown(), -1);
    EXPECT_EQ(source->ReleasePort(), -1);
    char buffer[8];
    EXPECT_EQ(source->GetHeader(buffer, sizeof(buffer)), -1);
    EXPECT_EQ(source->SetVolume(1), -1);  // the wrapper has no renderer yet
    // The source is the control thread's from here on.
    EXPECT_EQ(source->Close(), 0);
    EXPECT_TRUE(BackToBaseline());
}

// The open must match the initialisation; the wrong one is refused before
// anything is connected, and the source still ends on Close.
TEST_F(SourceTest, OpenOfTheOtherKindIsRefused)
{
    CRtspSource* player = new CRtspSource();
    ASSERT_EQ(player->Init(0, 0, nullptr, &m_sink, nullptr, nullptr, 0), 0);
    EXPECT_EQ(player->OpenDownload("rtsp://127.0.0.1:1/rec.mp4", "/dev/null"), -1);
    EXPECT_NE(player->m_transport, nullptr);
    EXPECT_EQ(player->Close(), 0);

    int percent = 0;
    CRtspSource* download = new CRtspSource();
    ASSERT_EQ(download->InitDownload(&percent, 0, 0, &m_sink, nullptr, rtsptest::OnProgress, 0, 0), 0);
    EXPECT_EQ(download->Open("rtsp://127.0.0.1:1/rec.mp4"), -1);
    EXPECT_NE(download->m_transport, nullptr);
    EXPECT_EQ(download->Close(), 0);
    EXPECT_TRUE(BackToBaseline());
}

TEST(SourceLocalFile, LastSegmentDecides)
{
    struct Case {
        const char* url;
        bool local;
    };
    const Case cases[] = {
        {"rtsp://h/live/av_stream", false},  {"rtsp://h/av_stream1", false}, {"rtsp://h/files/rec001.mp4", true},
        {"rtsp://h/av", true},               {"rtsp://h/av_stream/x", true},
    };
    CRtspSource source;
    for (const Case& c : cases)
        EXPECT_EQ(source.IsLocalFile(c.url), c.local) << c.url;
}

}  // namespace
