/*
 * Tests CZORH264Renderer against the RendoInspect decoder double, which logs decoder calls per
 * port, counts them, reports port state and can be told to fail chosen calls. Each test gets a
 * fresh renderer from the fixture and usually makes it ready through Init followed by OnHeader. It
 * then checks the renderer's own fields and what the double saw. The renderer needs calls in the
 * order Init, header, begin, packets, stop; an operation made too early returns -1 and reaches no
 * decoder call. A second thread is used only to race a packet feed against a window reset.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <string>
#include <thread>

#include "RendoInspect.h"
#include "Syn.h"
#include "TestUtil.h"
#include "TransportTestUtil.h"
#include "render/ZORH264Renderer.h"

namespace {

void* const kWindow = reinterpret_cast<void*>(0x1000);
void* const kOtherWindow = reinterpret_cast<void*>(0x2000);
// The array is two bytes longer than kHeaderSize, so the kHeaderSize + 1 length that the refusal
// tests pass still lies inside it.
char kHeader[CZORH264Renderer::kHeaderSize + 2] = "0123456789012345678901234567890123456789X";
// An index below 100, so the modulo in Init leaves it unchanged as the channel.
const int kIndex = 3;

// A no-op draw callback; the tests only check that registering it reaches the port.
void OnDraw(int, void*, int) {}

class RendererTest : public testing::Test {
protected:
    void SetUp() override { RendoInspect_Reset(); }
    void TearDown() override { RendoInspect_SetFailure(0xFF, 0); }

    // Init and a 40-byte header: a ready adapter with an open port.
    void MakeReady(bool fileMode = false)
    {
        ASSERT_EQ(0, m_r.Init(kIndex, kWindow, fileMode));
        ASSERT_EQ(0, m_r.OnHeader(kHeader, CZORH264Renderer::kHeaderSize));
        ASSERT_GE(m_r.GetPlayChannel(), 0);
    }
    std::string Log()
    {
        char buf[4096];
        RendoInspect_CallLog(m_r.GetPlayChannel(), buf, sizeof(buf));
        return buf;
    }
    int Count(const char* name) { return RendoInspect_CallCount(m_r.GetPlayChannel(), name); }
    // The struct is zeroed first, so any field the double leaves unfilled compares as 0 instead of
    // as stack garbage.
    RendoPortInfo Info()
    {
        RendoPortInfo info;
        memset(&info, 0, sizeof(info));
        RendoInspect_GetPortInfo(m_r.GetPlayChannel(), &info);
        return info;
    }
    // Feeds size bytes of 'p'; the default of 100 is the byte count that
    // FullDecoderBufferIsRetriedFourTimesThenDropped later expects in inputBytes.
    int Packet(int size = 100)
    {
        std::vector<char> data(static_cast<size_t>(size), 'p');
        return m_r.OnPacket(data.data(), size);
    }

    CZORH264Renderer m_r;
};

TEST_F(RendererTest, InitTakesTheChannelModulo100)
{
    // A negative index is refused outright, leaving the channel at -1 and the renderer
    // uninitialised.
    EXPECT_EQ(-1, m_r.Init(-1, kWindow, false));
    EXPECT_EQ(-1, m_r.m_channel);
    EXPECT_FALSE(m_r.m_init);
    // 105 % 100 gives channel 5; Init also records the window and file mode, and starts with no
    // port and the stopped state.
    EXPECT_EQ(0, m_r.Init(105, kWindow, true));
    EXPECT_EQ(5, m_r.m_channel);
    EXPECT_EQ(kWindow, m_r.m_hWnd);
    EXPECT_TRUE(m_r.m_fileMode);
    EXPECT_EQ(-1, m_r.m_port);
    EXPECT_EQ(RENDER_STOPPED, m_r.m_playState);
}

TEST_F(RendererTest, NotReadyOperationsFailAndCallNothing)
{
    unsigned long time = 77;
    EXPECT_EQ(-1, m_r.OnThrowBFrameNum(1));  // no channel yet
    EXPECT_EQ(-1, m_r.OnSetBufferSize(1));
    // A failed OnHeader still stores the header length, so a later Init could use it.
    EXPECT_EQ(-1, m_r.OnHeader(kHeader, 10));  // header kept, but no Init
    EXPECT_EQ(10, m_r.m_headerLen);
    ASSERT_EQ(0, m_r.Init(kIndex, kWindow, false));
    EXPECT_EQ(-1, m_r.OnBegin());
    EXPECT_EQ(-1, m_r.OnRandomBegin());
    EXPECT_EQ(-1, m_r.OnPause());
    EXPECT_EQ(-1, m_r.OnStop());
    EXPECT_EQ(-1, m_r.OnGetCurTime(&time));
    EXPECT_EQ(-1, m_r.OnChangeRate(1));
    EXPECT_EQ(-1, m_r.OnSetVolume(10));
    EXPECT_EQ(-1, m_r.OnRefreshPlay());
    EXPECT_EQ(-1, m_r.OnRegisterDrawFun(OnDraw, 1));
    EXPECT_EQ(-1, m_r.OnOpenSound(true));
    EXPECT_EQ(-1, m_r.OnCloseSound());
    EXPECT_EQ(-1, Packet());
    // This is the only call here that returns 0: with a channel but no port, it treats the missing
    // port as nothing to do rather than as an error.
    EXPECT_EQ(0, m_r.OnThrowBFrameNum(1));  // channel but no port: nothing to do
    // The failed OnGetCurTime left its output untouched.
    EXPECT_EQ(77u, time);
    EXPECT_EQ(-1, m_r.GetPlayChannel());
    EXPECT_EQ(0, RendoInspect_PortsInUse());
}

TEST_F(RendererTest, BufferSizeIsBoundedAndNeedsNoPort)
{
    ASSERT_EQ(0, m_r.Init(kIndex, kWindow, false));
    // Both 6 and -1 are out of range, and a rejected value leaves m_delayStart unset; 5 is
    // accepted with only Init done, because no port is needed.
    EXPECT_EQ(-1, m_r.OnSetBufferSize(6));
    EXPECT_EQ(-1, m_r.OnSetBufferSize(-1));
    EXPECT_FALSE(m_r.m_delayStart);
    EXPECT_EQ(0, m_r.OnSetBufferSize(5));
    EXPECT_EQ(5, m_r.m_bufferSeconds);
    EXPECT_TRUE(m_r.m_delayStart);
}

TEST_F(RendererTest, HeaderOpensAPortInTheRightMode)
{
    MakeReady(true);
    // File mode shows up as streamMode 1 on the port, set before the stream is opened.
    EXPECT_EQ("Rendo_GetPort Rendo_SetStreamOpenMode Rendo_OpenStream", Log());
    RendoPortInfo info = Info();
    EXPECT_EQ(RENDO_PORT_OPEN, info.state);
    EXPECT_EQ(1, info.streamMode);
    EXPECT_EQ(CZORH264Renderer::kHeaderSize, info.headerLength);
    EXPECT_EQ(0, memcmp(kHeader, m_r.m_header, CZORH264Renderer::kHeaderSize));
}

TEST_F(RendererTest, LongerHeaderIsRefusedAndChangesNothing)
{
    MakeReady();
    int port = m_r.GetPlayChannel();
    // An oversize length, a null header and a negative length are all refused before the current
    // port or the stored header is touched.
    EXPECT_EQ(-1, m_r.OnHeader(kHeader, CZORH264Renderer::kHeaderSize + 1));
    EXPECT_EQ(-1, m_r.OnHeader(nullptr, 4));
    EXPECT_EQ(-1, m_r.OnHeader(kHeader, -1));
    EXPECT_EQ(port, m_r.GetPlayChannel());
    EXPECT_EQ(CZORH264Renderer::kHeaderSize, m_r.m_headerLen);
    EXPECT_EQ(RENDO_PORT_OPEN, Info().state);
}

TEST_F(RendererTest, SecondHeaderFreesThePreviousPortFirst)
{
    MakeReady();
    // Log() follows the current port, so it shows only the new port's three opening calls, while
    // the in-use count of 1 shows that the old port was freed.
    ASSERT_EQ(0, m_r.OnHeader(kHeader, 8));
    EXPECT_EQ(1, RendoInspect_PortsInUse());
    EXPECT_EQ("Rendo_GetPort Rendo_SetStreamOpenMode Rendo_OpenStream", Log());
    EXPECT_EQ(8, Info().headerLength);
}

TEST_F(RendererTest, DecoderFailuresOnTheHeader)
{
    ASSERT_EQ(0, m_r.Init(kIndex, kWindow, false));
    // When GetPort fails, no port is recorded.
    RendoInspect_SetFailure(RENDO_FAIL_GET_PORT, 1);
    EXPECT_EQ(-1, m_r.OnHeader(kHeader, 8));
    EXPECT_EQ(-1, m_r.GetPlayChannel());
    RendoInspect_SetFailure(RENDO_FAIL_GET_PORT, 0);
    // When OpenStream fails, the port is kept, so only Release returns it; Release also clears the
    // channel and the header length.
    RendoInspect_SetFailure(RENDO_FAIL_OPEN_STREAM, 1);
    EXPECT_EQ(-1, m_r.OnHeader(kHeader, 8));
    EXPECT_GE(m_r.GetPlayChannel(), 0);  // the port stays allocated
    EXPECT_EQ(1, RendoInspect_PortsInUse());
    EXPECT_EQ(0, m_r.Release());
    EXPECT_EQ(0, RendoInspect_PortsInUse());
    EXPECT_EQ(-1, m_r.m_channel);
    EXPECT_EQ(0, m_r.m_headerLen);
}

TEST_F(RendererTest, PlayPauseStopStateMachine)
{
    MakeReady();
    unsigned long time = 99;
    EXPECT_EQ(-1, m_r.OnPause());  // stopped
    EXPECT_EQ(0, m_r.OnBegin());
    EXPECT_EQ(RENDER_PLAYING, m_r.m_playState);
    EXPECT_EQ(RENDO_PORT_PLAYING, Info().state);
    EXPECT_EQ(kWindow, Info().window);
    EXPECT_EQ(0, m_r.OnBegin());  // already playing: nothing
    EXPECT_EQ(1, Count("Rendo_Play"));
    EXPECT_EQ(0, m_r.OnPause());
    EXPECT_EQ(RENDER_PAUSED, m_r.m_playState);
    EXPECT_EQ(-1, m_r.OnPause());
    // While paused, the time query succeeds but makes no decoder call, so time keeps its old
    // value.
    EXPECT_EQ(0, m_r.OnGetCurTime(&time));
    EXPECT_EQ(99u, time);
    EXPECT_EQ(0, m_r.OnChangeRate(1));  // paused: no step
    EXPECT_EQ(0, m_r.OnBegin());
    EXPECT_EQ(RENDER_PLAYING, m_r.m_playState);
    EXPECT_EQ(0, m_r.OnGetCurTime(&time));
    EXPECT_NE(99u, time);
    // Between them, the three rate changes made while playing give exactly one Rendo_Fast and one
    // Rendo_Slow.
    EXPECT_EQ(0, m_r.OnChangeRate(0));
    EXPECT_EQ(0, m_r.OnChangeRate(2));
    EXPECT_EQ(0, m_r.OnChangeRate(-5));
    EXPECT_EQ(1, Count("Rendo_Fast"));
    EXPECT_EQ(1, Count("Rendo_Slow"));
    EXPECT_EQ(0, m_r.OnRandomBegin());
    EXPECT_EQ(0, m_r.OnStop());
    EXPECT_EQ(RENDER_STOPPED, m_r.m_playState);
    EXPECT_EQ(-1, m_r.OnStop());
    EXPECT_EQ(0, m_r.OnSetVolume(30));  // stopped: nothing
    EXPECT_EQ(0, Count("Rendo_SetVolume"));
    // The log shows only one Rendo_Play despite two OnBegin calls, and only one
    // Rendo_GetPlayedTimeEx, from the query made after resuming; the tail ResetSourceBuffer, Stop,
    // ResetSourceBuffer covers OnRandomBegin and OnStop.
    EXPECT_EQ(
        "Rendo_GetPort Rendo_SetStreamOpenMode Rendo_OpenStream Rendo_ResetSourceBuffer Rendo_Play Rendo_Pause "
        "Rendo_Pause Rendo_GetPlayedTimeEx Rendo_Fast Rendo_Slow Rendo_ResetSourceBuffer Rendo_Stop "
        "Rendo_ResetSourceBuffer",
        Log());
}

TEST_F(RendererTest, SoundVolumeDrawAndBFrames)
{
    MakeReady();
    ASSERT_EQ(0, m_r.OnBegin());
    // With no sound open, closing returns 0 without any decoder call.
    EXPECT_EQ(0, m_r.OnCloseSound());  // none open: no call
    EXPECT_EQ(0, Count("Rendo_StopSound") + Count("Rendo_StopSoundShare"));
    EXPECT_EQ(0, m_r.OnOpenSound(true));
    EXPECT_EQ(2, m_r.m_soundMode);
    EXPECT_EQ(0, m_r.OnCloseSound());
    EXPECT_EQ(0, m_r.m_soundMode);
    EXPECT_EQ(0, m_r.OnOpenSound(false));
    EXPECT_EQ(1, m_r.m_soundMode);
    EXPECT_EQ(1, Info().soundMode);
    // One open and close in each mode gives exactly one of each of the four sound calls, and
    // m_soundMode goes back to 0 after each close.
    EXPECT_EQ(0, m_r.OnCloseSound());
    EXPECT_EQ(1, Count("Rendo_PlaySound"));
    EXPECT_EQ(1, Count("Rendo_StopSound"));
    EXPECT_EQ(1, Count("Rendo_PlaySoundShare"));
    EXPECT_EQ(1, Count("Rendo_StopSoundShare"));
    // The volume reaches the port unchanged, with no clamping at 1234.
    EXPECT_EQ(0, m_r.OnSetVolume(1234));
    EXPECT_EQ(1234, Info().volume);
    EXPECT_EQ(0, m_r.OnRegisterDrawFun(OnDraw, 5));
    EXPECT_EQ(1, Info().hasDrawCallBack);
    EXPECT_EQ(0, m_r.OnThrowBFrameNum(3));
    EXPECT_EQ(3u, Info().throwBFrames);
    EXPECT_EQ(0, m_r.OnRefreshPlay());
    EXPECT_EQ(1, Count("Rendo_RefreshPlay"));
}

// With a buffer time the decoder starts once that time has passed after the
// first packet, exactly once; a start after a stop is delayed the same way.
TEST_F(RendererTest, DelayedStartAfterBufferTime)
{
    MakeReady();
    // A one-second buffer makes OnBegin set the playing state without calling Rendo_Play.
    ASSERT_EQ(0, m_r.OnSetBufferSize(1));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(0, m_r.OnBegin());
        EXPECT_EQ(RENDER_PLAYING, m_r.m_playState);
        // The count accumulates over rounds, so in round 1 the single Play from round 0 is still
        // counted.
        EXPECT_EQ(round, Count("Rendo_Play"));
        ASSERT_EQ(0, Packet());
        // The first packet stamps the delay tick; it is nonzero, so 0 can mean "not stamped".
        unsigned int first = m_r.m_delayStartTick;
        EXPECT_NE(0u, first);
        EXPECT_EQ(round, Count("Rendo_Play"));
        // Each poll feeds another packet, so the renderer keeps receiving packets after the buffer
        // time has run out.
        ASSERT_TRUE(testutil::WaitUntil([&] {
            Packet();
            return Count("Rendo_Play") == round + 1;
        }));
        // The start came more than 1000 ticks after the first packet, which matches the one-second
        // buffer.
        EXPECT_GT(GetTickTime() - first, 1000u);
        EXPECT_FALSE(m_r.m_delayStart);
        EXPECT_EQ(0u, m_r.m_delayStartTick);
        // After the delayed start, the flags are cleared, so a further packet does not call
        // Rendo_Play again.
        ASSERT_EQ(0, Packet());
        EXPECT_EQ(round + 1, Count("Rendo_Play"));
        ASSERT_EQ(0, m_r.OnStop());
    }
}

TEST_F(RendererTest, FullDecoderBufferIsRetriedFourTimesThenDropped)
{
    MakeReady();
    ASSERT_EQ(0, m_r.OnBegin());
    RendoInspect_SetFailure(RENDO_FAIL_INPUT_FULL, 1);
    testing::internal::CaptureStdout();
    int rc = Packet();
    // The printed lines are flushed so that they reach the captured stream before it is read.
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, rc);
    // The full-buffer failure is tried four times, printing one error line each time, and then the
    // packet is dropped with a return of 0.
    EXPECT_EQ(4, Count("Rendo_InputData"));
    EXPECT_EQ(4, transtest::CountLines(out, "**********input Data error!\n"));
    RendoInspect_SetFailure(RENDO_FAIL_INPUT_FULL, 0);
    EXPECT_EQ(0, Packet());
    // Only the later packet's 100 bytes reached the port, so the dropped packet counted for
    // nothing.
    EXPECT_EQ(100u, Info().inputBytes);
}

// The retry gives the lock up while it sleeps: a control closing the port in
// between ends the feed instead of waiting for it.
TEST_F(RendererTest, ControlGetsInBetweenRetries)
{
    MakeReady();
    ASSERT_EQ(0, m_r.OnBegin());
    // The port number is saved now, because GetPlayChannel returns -1 once the reset below closes
    // the port.
    int port = m_r.GetPlayChannel();
    RendoInspect_SetFailure(RENDO_FAIL_INPUT_FULL, 1);
    std::atomic<int> result{1};
    std::thread feeder([&] { result = Packet(); });
    // The test waits until the feeder is inside its retries before resetting, so the reset lands
    // between two attempts.
    ASSERT_TRUE(testutil::WaitUntil([&] { return RendoInspect_CallCount(port, "Rendo_InputData") >= 1; }));
    EXPECT_EQ(0, m_r.ResetWndHandle(nullptr, kIndex, kHeader, 8, false));
    feeder.join();
    EXPECT_EQ(-1, result);
    // The feeder gave up with -1 before using all four attempts.
    EXPECT_LT(RendoInspect_CallCount(port, "Rendo_InputData"), 4);
    EXPECT_EQ(0, RendoInspect_PortsInUse());
}

TEST_F(RendererTest, ResetWndHandleSameNullAndOtherWindow)
{
    MakeReady();
    ASSERT_EQ(0, m_r.OnBegin());
    const std::string before = Log();
    // Resetting to the same window makes no decoder call at all.
    EXPECT_EQ(0, m_r.ResetWndHandle(kWindow, kIndex, kHeader, 8, false));
    EXPECT_EQ(before, Log());

    // Index 104 gives channel 4; the port is reopened in file mode on the other window and goes
    // back to playing, with still only one port in use.
    EXPECT_EQ(0, m_r.ResetWndHandle(kOtherWindow, 104, kHeader, 8, true));
    EXPECT_EQ(4, m_r.m_channel);
    EXPECT_EQ(1, RendoInspect_PortsInUse());
    EXPECT_EQ(RENDER_PLAYING, m_r.m_playState);
    EXPECT_EQ(kOtherWindow, Info().window);
    EXPECT_EQ(1, Info().streamMode);
    EXPECT_EQ(RENDO_PORT_PLAYING, Info().state);

    int port = m_r.GetPlayChannel();
    // A null window tears the port down in the order Stop, ResetSourceBuffer, CloseStream,
    // FreePort, and later packets are refused.
    EXPECT_EQ(0, m_r.ResetWndHandle(nullptr, kIndex, kHeader, 8, false));
    EXPECT_EQ(-1, m_r.GetPlayChannel());
    EXPECT_EQ(nullptr, m_r.m_hWnd);
    EXPECT_EQ(RENDER_STOPPED, m_r.m_playState);
    EXPECT_EQ(0, RendoInspect_PortsInUse());
    char log[512];
    RendoInspect_CallLog(port, log, sizeof(log));
    EXPECT_NE(std::string::npos,
              std::string(log).find("Rendo_Stop Rendo_ResetSourceBuffer Rendo_CloseStream Rendo_FreePort"))
        << log;
    EXPECT_EQ(-1, Packet());
}

TEST_F(RendererTest, ResetWndHandleWithABadHeaderReleases)
{
    MakeReady();
    testing::internal::CaptureStdout();
    // A header one byte too long makes the reset fail after the old port is gone, leaving the
    // renderer released and uninitialised.
    int rc = m_r.ResetWndHandle(kOtherWindow, kIndex, kHeader, CZORH264Renderer::kHeaderSize + 1, false);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(-1, rc);
    EXPECT_NE(std::string::npos, out.find("kqv--------client CZORH264Renderer ResetWndHandle failed 2\n"));
    EXPECT_EQ(-1, m_r.GetPlayChannel());
    EXPECT_FALSE(m_r.m_init);
    EXPECT_EQ(0, RendoInspect_PortsInUse());
}

TEST_F(RendererTest, DestructionFreesThePort)
{
    {
        // No explicit Release is made; leaving this scope alone must return the port.
        CZORH264Renderer r;
        ASSERT_EQ(0, r.Init(kIndex, kWindow, false));
        ASSERT_EQ(0, r.OnHeader(kHeader, 8));
        EXPECT_EQ(1, RendoInspect_PortsInUse());
    }
    EXPECT_EQ(0, RendoInspect_PortsInUse());
}

}  // namespace
