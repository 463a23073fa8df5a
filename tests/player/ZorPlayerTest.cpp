/*
 * Tests CZorPlayer against FakeSource objects from the FakeSources singleton, which records every
 * call it receives and whose results (initResult, openResult, controlResult, createFails) each
 * test sets. The fixture resets the fakes, builds player 7 and calls InitPlayer with a window and
 * DataA. OpenIn opens the player and then forces m_state, so a control can be tried in any state
 * without playing a stream. The Controls table gives, for each control, the states it is forwarded
 * in and the state it moves to on success, and PlayerStateTable runs every combination. The other
 * tests cover URL parsing, local-path detection, the protocol profile, callbacks, failed opens,
 * Stop, Destroy and download.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FakeSource.h"
#include "player/ZorPlayer.h"

namespace {

const char kLiveUrl[] = "rtsp://127.0.0.1/live/av_stream";
const char kRecordingUrl[] = "rtsp://127.0.0.1/files/rec001.mp4";
int g_window;

// Two identical callbacks with different addresses let a test tell which one reached the source.
int DataA(int, int, int, char*, int) { return 0; }
int DataB(int, int, int, char*, int) { return 0; }
int DataNW(int, int, int, char*, int, unsigned long) { return 0; }
int Msg(int, int, int, int) { return 0; }

class PlayerTest : public testing::Test {
protected:
    PlayerTest() : player(7)
    {
        // The reset has to come first, so sources made by earlier tests do not appear in made.
        FakeSources::Get().Reset();
        player.InitPlayer(&g_window, nullptr, DataA, Msg, 1);
    }

    // Opens `url` and puts the player in `state` with its source.
    FakeSource* OpenIn(int state, const char* url = kLiveUrl)
    {
        // 42 is the user value, which the source later sees as who.user.
        EXPECT_EQ(player.OpenURL(url, 42), 0);
        player.m_state = state;
        return static_cast<FakeSource*>(player.m_source);
    }

    CZorPlayer player;
};

// One row of the state table: name is also the call name the fake records, and is checked with
// Called.
struct Control {
    const char* name;
    std::function<int(CZorPlayer&)> call;
    unsigned int allowed;  // bit per state
    int next;              // state after success, -1 for none
};

const unsigned int kOpened = 1u << PLAYER_OPENED;
const unsigned int kPlaying = 1u << PLAYER_PLAYING;
const unsigned int kPaused = 1u << PLAYER_PAUSED;
const unsigned int kClosed = 1u << PLAYER_CLOSED;
// The PLAYER_ values are used as shift amounts. The loop in PlayerStateTable also needs them to
// run contiguously from PLAYER_OPENED to PLAYER_CLOSED.
const unsigned int kAny = kOpened | kPlaying | kPaused | kClosed;

std::vector<Control> Controls()
{
    // These are static so the capture-free lambdas can pass addresses that stay valid after
    // Controls returns.
    static unsigned long time;
    static int a, b, c, d;
    return {
        {"Begin", [](CZorPlayer& p) { return p.Begin(); }, kOpened, PLAYER_PLAYING},
        {"Pause", [](CZorPlayer& p) { return p.Pause(); }, kPlaying, PLAYER_PAUSED},
        {"Resume", [](CZorPlayer& p) { return p.Resume(); }, kPaused, PLAYER_PLAYING},
        {"RandomBegin", [](CZorPlayer& p) { return p.RandomBegin(30); }, kPlaying | kPaused, -1},
        {"ChangeRate", [](CZorPlayer& p) { return p.ChangeRate(2); }, kPlaying, -1},
        {"GetCurTime", [](CZorPlayer& p) { return p.GetCurTime(&time); }, kPlaying, -1},
        {"SetParameter", [](CZorPlayer& p) { return p.SetParameter(nullptr, 0, nullptr, 0, nullptr); }, kPlaying, -1},
        {"SetVolume", [](CZorPlayer& p) { return p.SetVolume(50); }, kOpened | kPlaying | kPaused, -1},
        {"PTZControl", [](CZorPlayer& p) { return p.PTZControl(1, 2, 3, 4, 5); }, kPlaying, -1},
        {"SetVideoParams", [](CZorPlayer& p) { return p.SetVideoParams(1, 2, 3, 4); }, kPlaying, -1},
        {"GetVideoParams", [](CZorPlayer& p) { return p.GetVideoParams(&a, &b, &c, &d); }, kPlaying, -1},
        {"RefreshPlay", [](CZorPlayer& p) { return p.RefreshPlay(); }, kAny, -1},
        {"GetHeader", [](CZorPlayer& p) { return p.GetHeader(nullptr, 0); }, kAny, -1},
        {"SetBufferSize", [](CZorPlayer& p) { return p.SetBufferSize(3); }, kAny, -1},
        {"OpenSound", [](CZorPlayer& p) { return p.OpenSound(true); }, kAny, -1},
        {"CloseSound", [](CZorPlayer& p) { return p.CloseSound(); }, kAny, -1},
        {"ThrowBFrameNum", [](CZorPlayer& p) { return p.ThrowBFrameNum(2); }, kAny, -1},
        {"RegisterDrawFun", [](CZorPlayer& p) { return p.RegisterDrawFun(nullptr, 0); }, kAny, -1},
        {"GetPlayChannel", [](CZorPlayer& p) { return p.GetPlayChannel(); }, kAny, -1},
        {"ResetDataCallBack", [](CZorPlayer& p) { return p.ResetDataCallBack(DataB); }, kAny, -1},
        {"ResetWndHandle", [](CZorPlayer& p) { return p.ResetWndHandle(&g_window); }, kAny, -1},
    };
}

// Every control in every state, with a source that succeeds (0) and one that
// fails (5): forwarded only where allowed, the state moves only on success.
TEST(PlayerStateTable, EveryControlInEveryState)
{
    for (const Control& control : Controls()) {
        for (int state = PLAYER_OPENED; state <= PLAYER_CLOSED; ++state) {
            for (int sourceResult : {0, 5}) {
                SCOPED_TRACE(std::string(control.name) + " in state " + std::to_string(state) + " source result " +
                             std::to_string(sourceResult));
                FakeSources::Get().Reset();
                // Each combination gets a fresh player and freshly reset fakes, so nothing from
                // one case carries into the next.
                CZorPlayer player(3);
                player.InitPlayer(&g_window, nullptr, DataA, Msg, 1);
                ASSERT_EQ(player.OpenURL(kLiveUrl, 1), 0);
                player.m_state = state;
                FakeSource* source = static_cast<FakeSource*>(player.m_source);
                FakeSources::Get().controlResult = sourceResult;
                testing::internal::CaptureStdout();
                int rc = control.call(player);
                // The output is captured only to keep Begin's failure line quiet, and is then
                // dropped.
                testing::internal::GetCapturedStdout();
                bool allowed = (control.allowed & (1u << state)) != 0;
                // A source result of 5 passes through unchanged when forwarded, so it can be told
                // apart from the player's own -1. For example, Pause while playing returns 5 and
                // stays playing, while Pause in the opened state returns -1 without calling the
                // source.
                EXPECT_EQ(rc, allowed ? sourceResult : -1);
                EXPECT_EQ(source->Called(control.name), allowed);
                int expected = allowed && sourceResult == 0 && control.next >= 0 ? control.next : state;
                EXPECT_EQ(player.m_state, expected);
                player.Destroy();
            }
        }
    }
}

TEST_F(PlayerTest, WithoutSourceEveryControlIsRefused)
{
    for (const Control& control : Controls()) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(control.call(player), -1) << control.name;
        std::string out = testing::internal::GetCapturedStdout();
        // Only Begin prints a line when refused, with code 1.
        if (std::string(control.name) == "Begin")
            EXPECT_EQ(out, "kqv--------client CZorPlayer Begin failed 1\n");
        else
            EXPECT_EQ(out, "");
        EXPECT_EQ(player.m_state, PLAYER_CLOSED);
    }
    EXPECT_EQ(player.Stop(), -1);
    EXPECT_EQ(player.Destroy(), -1);
    // Without a source, Stop and Destroy both return -1, and no source was ever made.
    EXPECT_TRUE(FakeSources::Get().made.empty());
}

TEST_F(PlayerTest, CameraControlsNeedALivePath)
{
    // With a recording path, camera controls are refused even while playing and never reach the
    // source.
    OpenIn(PLAYER_PLAYING, kRecordingUrl);
    EXPECT_EQ(player.PTZControl(1, 0, 0, 0, 0), -1);
    EXPECT_EQ(player.SetVideoParams(1, 1, 1, 1), -1);
    EXPECT_FALSE(static_cast<FakeSource*>(player.m_source)->Called("PTZControl"));
    player.Destroy();
    // Destroy cleared the source, so the player can be opened again.
    FakeSource* live = OpenIn(PLAYER_PLAYING, kLiveUrl);
    EXPECT_EQ(player.PTZControl(1, 0, 0, 0, 0), 0);
    EXPECT_TRUE(live->Called("PTZControl"));
}

TEST(PlayerIsLocalFile, LastSegmentDecides)
{
    struct {
        const char* path;
        bool local;
    } cases[] = {
        {"/av_stream", false},       {"/live/av_stream", false}, {"/av_stream1", false},
        {"/files/rec001.mp4", true}, {"/av", true},              {"/av_stream/x", true},
        {"", true},                  {"av_stream", true},        {nullptr, true},
    };
    // The path is live only when its last slash-led segment starts with av_stream, so
    // "/av_stream1" is live. "/av", "/av_stream/x", a path with no slash, the empty path and null
    // all count as local.
    for (const auto& c : cases)
        EXPECT_EQ(CZorPlayer::IsLocalFile(c.path), c.local) << (c.path ? c.path : "(null)");
}

TEST_F(PlayerTest, OpenPassesTheHostsValuesToTheSource)
{
    FakeSource* source = OpenIn(PLAYER_OPENED);
    // The source gets Init and then Open, in that order.
    EXPECT_EQ(source->calls, (std::vector<std::string>{"Init", "Open"}));
    EXPECT_EQ(source->who.index, 7);
    EXPECT_EQ(source->who.user, 42);
    EXPECT_EQ(source->who.hWnd, &g_window);
    EXPECT_EQ(source->who.data, DataA);
    EXPECT_EQ(source->linkMode, 1);
    // m_path keeps only the path part of the URL, without scheme and host.
    EXPECT_STREQ(player.m_path, "/live/av_stream");
    EXPECT_EQ(player.m_user, 42);

    // A second open is refused while a source exists, and no second fake is made.
    EXPECT_EQ(player.OpenURL(kLiveUrl, 1), -1);  // already open
    EXPECT_EQ(FakeSources::Get().made.size(), 1u);
    // A null data callback is refused. With one given, InitPlayer succeeds even while playing.
    EXPECT_EQ(player.InitPlayer(nullptr, nullptr, nullptr, Msg, 0), -1);
    player.m_state = PLAYER_PLAYING;
    EXPECT_EQ(player.InitPlayer(nullptr, nullptr, DataB, Msg, 0), 0);
}

// The profile is chosen while the player is idle and reaches the source
// before it opens; it stays for the player's later opens.
TEST_F(PlayerTest, ProtocolIsSetWhileIdleAndHandedToTheSource)
{
    // PROFILE_DIALECT is the profile when none was chosen.
    EXPECT_EQ(OpenIn(PLAYER_OPENED)->protocol.profile, PROFILE_DIALECT);
    for (int state : {PLAYER_OPENED, PLAYER_PLAYING, PLAYER_PAUSED}) {
        player.m_state = state;
        EXPECT_EQ(player.SetProtocol(PROFILE_STANDARD), -1);
        EXPECT_EQ(player.SetAudio(true), -1);
    }
    player.Stop();
    // -1, 3 and 100 lie outside the accepted profiles.
    for (int bad : {-1, 3, 100})
        EXPECT_EQ(player.SetProtocol(bad), -1);
    EXPECT_EQ(player.SetProtocol(PROFILE_AUTO), 0);
    EXPECT_EQ(player.SetAudio(true), 0);
    FakeSource* source = OpenIn(PLAYER_OPENED);
    EXPECT_EQ(source->protocol.profile, PROFILE_AUTO);
    EXPECT_TRUE(source->protocol.audio);
}

// The callback with the file size takes the place of the plain one, which
// the source then does not get.
TEST_F(PlayerTest, NWCallbackSelectsInitNW)
{
    player.InitPlayerNW(nullptr, nullptr, DataNW, Msg, 0);
    // The NW callback, not the plain one, selects InitNW.
    FakeSource* source = OpenIn(PLAYER_OPENED);
    EXPECT_TRUE(source->Called("InitNW"));
    EXPECT_EQ(source->who.dataNW, DataNW);
    EXPECT_EQ(source->who.data, nullptr);
}

TEST_F(PlayerTest, UnusableUrlsMakeNoSource)
{
    std::string longPath = "rtsp://127.0.0.1/" + std::string(1023, 'a');  // path of 1024
    struct {
        const char* url;
        const char* pathAfter;
    } cases[] = {
        {"file:///tmp/a.mp4", "/tmp/a.mp4"},
        {"http://127.0.0.1/x", "/x"},
        {"RTSP://127.0.0.1/y", "/y"},
        {"/tmp/z", "/tmp/z"},
        {longPath.c_str(), "/tmp/z"},  // too long: the previous path stays
        {nullptr, "/tmp/z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(player.OpenURL(c.url, 9), -1) << (c.url ? c.url : "(null)");
        EXPECT_STREQ(player.m_path, c.pathAfter);
        EXPECT_EQ(player.m_state, PLAYER_CLOSED);
    }
    EXPECT_TRUE(FakeSources::Get().made.empty());
    std::string fits = "rtsp://127.0.0.1/" + std::string(1022, 'a');  // path of 1023
    EXPECT_EQ(player.OpenURL(fits.c_str(), 1), 0);
    EXPECT_EQ(strlen(player.m_path), 1023u);
}

TEST_F(PlayerTest, FailedInitDiscardsTheSource)
{
    // A failed Init leads to Discard on the source rather than Destroy, and no source is kept.
    FakeSources::Get().initResult = -1;
    EXPECT_EQ(player.OpenURL(kLiveUrl, 1), -1);
    EXPECT_EQ(player.m_source, nullptr);
    EXPECT_TRUE(FakeSources::Get().made.at(0)->Called("Discard"));
    // When the source cannot be created, the player likewise holds none.
    FakeSources::Get().createFails = true;
    FakeSources::Get().initResult = 0;
    EXPECT_EQ(player.OpenURL(kLiveUrl, 1), -1);
    EXPECT_EQ(player.m_source, nullptr);
}

// A source kept after a failed open is stopped by Stop, and by the next open.
TEST_F(PlayerTest, SourceOfAFailedOpenIsNotLeft)
{
    // A failed Open keeps the source although the state stays closed.
    FakeSources::Get().openResult = -1;
    EXPECT_EQ(player.OpenURL(kLiveUrl, 1), -1);
    FakeSource* kept = static_cast<FakeSource*>(player.m_source);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(player.m_state, PLAYER_CLOSED);
    // Stop returns -1, yet it still destroys the kept source.
    EXPECT_EQ(player.Stop(), -1);
    EXPECT_TRUE(kept->Called("Destroy"));
    EXPECT_EQ(player.m_source, nullptr);

    EXPECT_EQ(player.OpenURL(kLiveUrl, 1), -1);
    FakeSource* second = static_cast<FakeSource*>(player.m_source);
    FakeSources::Get().openResult = 0;
    EXPECT_EQ(player.OpenURL(kLiveUrl, 1), 0);
    EXPECT_TRUE(second->Called("Destroy"));
    // The successful open gets a fresh source that was not handed off.
    EXPECT_FALSE(static_cast<FakeSource*>(player.m_source)->handedOff);
}

TEST_F(PlayerTest, StopClosesAndDestroyHandsOffInAnyState)
{
    FakeSource* source = OpenIn(PLAYER_PAUSED);
    // Stop closes the source instead of destroying it, then refuses later controls such as
    // SetVolume.
    EXPECT_EQ(player.Stop(), 0);
    EXPECT_TRUE(source->Called("Close"));
    EXPECT_EQ(player.m_source, nullptr);
    EXPECT_EQ(player.m_state, PLAYER_CLOSED);
    EXPECT_EQ(player.SetVolume(3), -1);

    // Destroy ends with a Destroy call on the source in every state, including closed.
    for (int state = PLAYER_OPENED; state <= PLAYER_CLOSED; ++state) {
        source = OpenIn(state);
        EXPECT_EQ(player.Destroy(), 0);
        EXPECT_EQ(source->calls.back(), "Destroy");
        EXPECT_EQ(player.m_state, PLAYER_CLOSED);
        EXPECT_EQ(player.m_source, nullptr);
    }
}

TEST_F(PlayerTest, DataCallBackKeptWithoutSourceAndUsedByTheNextOpen)
{
    // Without a source the call returns -1, yet it still stores the callback for the next open.
    EXPECT_EQ(player.ResetDataCallBack(DataB), -1);
    EXPECT_EQ(player.m_dataCallBack, DataB);
    EXPECT_EQ(OpenIn(PLAYER_OPENED)->who.data, DataB);
}

TEST_F(PlayerTest, WindowReplacedOnlyWithASource)
{
    int other;
    // Without a source the window is left unchanged.
    EXPECT_EQ(player.ResetWndHandle(&other), -1);
    EXPECT_EQ(player.GetWndSiteHandle(), &g_window);
    OpenIn(PLAYER_PLAYING);
    EXPECT_EQ(player.ResetWndHandle(&other), 0);
    EXPECT_EQ(player.GetWndSiteHandle(), &other);
}

TEST_F(PlayerTest, DownloadUsesTheDownloadValues)
{
    int progress = 0;
    // The delay value 3 and the progress pointer reach the source through InitDownload.
    player.InitDownload(&progress, nullptr, Msg, nullptr, 3, 0);
    // File URLs are refused for download as well, before any source is made.
    EXPECT_EQ(player.OpenDownload("file:///a", "/tmp/out.bin", 1), -1);
    EXPECT_TRUE(FakeSources::Get().made.empty());
    // The download open leaves the player in the opened state, with user 5 passed to the source.
    EXPECT_EQ(player.OpenDownload(kRecordingUrl, "/tmp/out.bin", 5), 0);
    FakeSource* source = static_cast<FakeSource*>(player.m_source);
    EXPECT_EQ(source->calls, (std::vector<std::string>{"InitDownload", "OpenDownload"}));
    EXPECT_EQ(source->who.percent, &progress);
    EXPECT_EQ(source->who.delay, 3);
    EXPECT_EQ(source->linkMode, 0);
    EXPECT_EQ(source->who.user, 5);
    EXPECT_EQ(source->savePath, "/tmp/out.bin");
    EXPECT_EQ(player.m_state, PLAYER_OPENED);
}

}  // namespace
