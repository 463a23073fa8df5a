/*
 * Drives the Rendo player API through its C entry points and checks it with the RendoInspect
 * hooks: port allocation and the port state machine, the call log, the bounded input buffer,
 * played time and speed steps, sound, the play thread with its display and draw callbacks, and the
 * BMP and JPEG converters. Every test starts and ends with RendoInspect_Reset, so ports, failure
 * switches and logs do not carry over. A port goes from GetPort through OpenStream and Play to
 * Pause or Stop, then CloseStream and FreePort; a call out of that order returns 0, keeps the
 * state and ends the log with '!'. Frames need a playing port with buffered input, and the play
 * thread runs while a stream is open.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "RendoApi.h"
#include "RendoInspect.h"
#include "RendoMedia.h"
#include "TestUtil.h"

namespace {

using rendotest::DecodeJpeg;
using rendotest::JpegPicture;
using rendotest::Le;
using rendotest::ReadAll;

// An asked size of 0x140000 bytes; the buffer-size test expects this request to be cut to
// RENDO_MAX_BUFFER.
constexpr unsigned kOpenBuffer = 0x140000;
// One RGB24 frame as the display callback must report it: 3 bytes per pixel and no row padding.
constexpr int kFrameBytes = RENDO_FRAME_WIDTH * RENDO_FRAME_HEIGHT * 3;
// Opened with a length of 3, so only "hdr" reaches the port; the other bytes are zero.
unsigned char g_header[40] = {'h', 'd', 'r'};

// The first call, with no buffer, returns the log's length; the second fills length + 1 bytes
// including the terminator, and the resize drops that NUL from the string.
std::string Log(int port)
{
    int length = RendoInspect_CallLog(port, nullptr, 0);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    RendoInspect_CallLog(port, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

// A failed inspection fails the test without stopping it and returns the zeroed info.
RendoPortInfo Info(int port)
{
    RendoPortInfo info{};
    EXPECT_EQ(RendoInspect_GetPortInfo(port, &info), 1);
    return info;
}

int State(int port)
{
    return Info(port).state;
}

class Rendo : public testing::Test {
protected:
    // Reset on both sides, so a test that fails midway leaves no ports open for the next one.
    void SetUp() override { RendoInspect_Reset(); }
    void TearDown() override { RendoInspect_Reset(); }

    // A port with an open stream (not played).
    int OpenPort()
    {
        // EXPECT rather than ASSERT: on failure the test goes on and gets the port as GetPort left
        // it, possibly -1.
        int port = -1;
        EXPECT_EQ(Rendo_GetPort(&port), 1);
        EXPECT_EQ(Rendo_SetStreamOpenMode(port, 0), 1);
        EXPECT_EQ(Rendo_OpenStream(port, g_header, 3, kOpenBuffer), 1);
        return port;
    }

    // Passes the fixture's address as the window handle; the lifecycle test reads it back from the
    // port info.
    int PlayingPort()
    {
        int port = OpenPort();
        EXPECT_EQ(Rendo_Play(port, this), 1);
        return port;
    }

    // Fills `length` bytes with 0x5a and returns Rendo_InputData's 1 for accepted, 0 for refused.
    static int Feed(int port, unsigned length)
    {
        std::vector<unsigned char> data(length, 0x5a);
        return Rendo_InputData(port, data.data(), length);
    }
};

// ---- State machine -----------------------------------------------------------

TEST_F(Rendo, FullLifecycleInCallOrder)
{
    int port = -1;
    ASSERT_EQ(Rendo_GetPort(&port), 1);
    EXPECT_GE(port, 0);
    EXPECT_EQ(State(port), RENDO_PORT_ALLOCATED);
    // Mode 1 is kept and read back as streamMode after the port is freed.
    EXPECT_EQ(Rendo_SetStreamOpenMode(port, 1), 1);
    EXPECT_EQ(Rendo_OpenStream(port, g_header, 3, kOpenBuffer), 1);
    EXPECT_EQ(State(port), RENDO_PORT_OPEN);
    EXPECT_EQ(Rendo_ResetSourceBuffer(port), 1);
    EXPECT_EQ(Rendo_Play(port, this), 1);
    EXPECT_EQ(State(port), RENDO_PORT_PLAYING);
    EXPECT_EQ(Feed(port, 100), 1);
    EXPECT_EQ(Feed(port, 100), 1);
    EXPECT_EQ(Rendo_Pause(port, 1), 1);
    EXPECT_EQ(State(port), RENDO_PORT_PAUSED);
    EXPECT_EQ(Rendo_Pause(port, 0), 1);
    EXPECT_EQ(State(port), RENDO_PORT_PLAYING);
    EXPECT_EQ(Rendo_Stop(port), 1);
    EXPECT_EQ(Rendo_ResetSourceBuffer(port), 1);
    EXPECT_EQ(State(port), RENDO_PORT_STOPPED);
    // Closing returns the port to allocated, and only then may it be freed.
    EXPECT_EQ(Rendo_CloseStream(port), 1);
    EXPECT_EQ(State(port), RENDO_PORT_ALLOCATED);
    EXPECT_EQ(Rendo_FreePort(port), 1);
    EXPECT_EQ(State(port), RENDO_PORT_FREE);

    // A freed port still reports its last life: 200 input bytes from the two feeds of 100, header
    // length 3 and the window passed to Play.
    RendoPortInfo info = Info(port);
    EXPECT_EQ(info.streamMode, 1);
    EXPECT_EQ(info.headerLength, 3);
    EXPECT_EQ(info.inputBytes, 200u);
    EXPECT_EQ(info.window, this);
    // Rendo_InputData appears once in the log although it was called twice, while each Rendo_Pause
    // appears; CallCount below counts both feeds.
    EXPECT_EQ(Log(port),
              "Rendo_GetPort Rendo_SetStreamOpenMode Rendo_OpenStream Rendo_ResetSourceBuffer Rendo_Play "
              "Rendo_InputData Rendo_Pause Rendo_Pause Rendo_Stop Rendo_ResetSourceBuffer Rendo_CloseStream "
              "Rendo_FreePort");
    EXPECT_EQ(RendoInspect_CallCount(port, "Rendo_InputData"), 2);
    EXPECT_EQ(RendoInspect_CallCount(port, "Rendo_Pause"), 2);
}

// Each row: the state a port is brought to, then one call that must fail
// there and leave the state alone.
TEST_F(Rendo, CallsOutOfOrderFailAndKeepTheState)
{
    struct Case {
        const char* what;
        int state;
        int (*call)(int port);
    };
    const Case cases[] = {
        {"open before GetPort", RENDO_PORT_FREE,
         [](int p) { return Rendo_OpenStream(p, g_header, 3, kOpenBuffer); }},
        {"mode on a free port", RENDO_PORT_FREE, [](int p) { return Rendo_SetStreamOpenMode(p, 0); }},
        {"free a free port", RENDO_PORT_FREE, [](int p) { return Rendo_FreePort(p); }},
        {"display on a free port", RENDO_PORT_FREE,
         [](int p) { return Rendo_SetDisplayCallBack(p, nullptr); }},
        {"input before open", RENDO_PORT_ALLOCATED, [](int p) { return Feed(p, 10); }},
        {"play before open", RENDO_PORT_ALLOCATED, [](int p) { return Rendo_Play(p, nullptr); }},
        {"stop before open", RENDO_PORT_ALLOCATED, [](int p) { return Rendo_Stop(p); }},
        {"close before open", RENDO_PORT_ALLOCATED, [](int p) { return Rendo_CloseStream(p); }},
        {"fast before open", RENDO_PORT_ALLOCATED, [](int p) { return Rendo_Fast(p); }},
        {"volume before open", RENDO_PORT_ALLOCATED, [](int p) { return Rendo_SetVolume(p, 5); }},
        {"bad stream mode", RENDO_PORT_ALLOCATED, [](int p) { return Rendo_SetStreamOpenMode(p, 2); }},
        {"mode after open", RENDO_PORT_OPEN, [](int p) { return Rendo_SetStreamOpenMode(p, 0); }},
        {"open twice", RENDO_PORT_OPEN, [](int p) { return Rendo_OpenStream(p, g_header, 3, kOpenBuffer); }},
        {"pause before play", RENDO_PORT_OPEN, [](int p) { return Rendo_Pause(p, 1); }},
        {"free an open port", RENDO_PORT_OPEN, [](int p) { return Rendo_FreePort(p); }},
        {"pause with 2", RENDO_PORT_PLAYING, [](int p) { return Rendo_Pause(p, 2); }},
        {"free while playing", RENDO_PORT_PLAYING, [](int p) { return Rendo_FreePort(p); }},
        {"resume after stop", RENDO_PORT_STOPPED, [](int p) { return Rendo_Pause(p, 0); }},
        {"shared sound off when not on", RENDO_PORT_PLAYING, [](int p) { return Rendo_StopSoundShare(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RendoInspect_Reset();
        int port = 7;  // a free port for the FREE rows
        // Builds the row's state by short-circuit steps, relying on the RENDO_PORT_* values
        // ordering ALLOCATED before OPEN, OPEN before PLAYING and PLAYING before STOPPED. FREE
        // rows skip GetPort, so port 7 is unallocated after the reset.
        bool ready = (c.state == RENDO_PORT_FREE || Rendo_GetPort(&port)) &&
                     (c.state < RENDO_PORT_OPEN || Rendo_OpenStream(port, g_header, 3, kOpenBuffer)) &&
                     (c.state < RENDO_PORT_PLAYING || Rendo_Play(port, nullptr)) &&
                     (c.state != RENDO_PORT_STOPPED || Rendo_Stop(port));
        ASSERT_TRUE(ready);
        ASSERT_EQ(State(port), c.state);
        EXPECT_EQ(c.call(port), 0);
        EXPECT_EQ(State(port), c.state);
        std::string log = Log(port);
        // A refused call is logged with '!' after its name, so the log must end with it.
        EXPECT_EQ(log.back(), '!') << log;
    }
}

TEST_F(Rendo, AdapterPathsBetweenStatesAreAccepted)
{
    int port = OpenPort();
    // Stop before any Play (a delayed start that never came), Play again
    // while playing (the delayed start), Play from pause, close while playing.
    EXPECT_EQ(Rendo_Stop(port), 1);
    EXPECT_EQ(Rendo_Play(port, nullptr), 1);
    EXPECT_EQ(Rendo_Play(port, nullptr), 1);
    EXPECT_EQ(Rendo_Pause(port, 1), 1);
    // A second pause on a paused port is accepted too.
    EXPECT_EQ(Rendo_Pause(port, 1), 1);
    EXPECT_EQ(Rendo_Play(port, nullptr), 1);
    EXPECT_EQ(State(port), RENDO_PORT_PLAYING);
    // Closing straight from playing is accepted; the port is then allocated again.
    EXPECT_EQ(Rendo_CloseStream(port), 1);
    // A failed open leaves the port allocated; close then fails, free works.
    RendoInspect_SetFailure(RENDO_FAIL_OPEN_STREAM, 1);
    EXPECT_EQ(Rendo_OpenStream(port, g_header, 3, kOpenBuffer), 0);
    EXPECT_EQ(Rendo_CloseStream(port), 0);
    EXPECT_EQ(Rendo_FreePort(port), 1);
    EXPECT_EQ(RendoInspect_PortsInUse(), 0);
}

TEST_F(Rendo, PortsAreLowestFreeReusedAndBounded)
{
    std::vector<int> ports;
    int port = -1;
    // Allocates until refused; each new port must be the next integer, so ports are numbered
    // densely from 0.
    while (Rendo_GetPort(&port) == 1) {
        ASSERT_EQ(port, static_cast<int>(ports.size()));
        ports.push_back(port);
    }
    EXPECT_EQ(ports.size(), static_cast<size_t>(RENDO_MAX_PORTS));
    EXPECT_GE(ports.size(), 300u);
    EXPECT_EQ(Rendo_FreePort(42), 1);
    EXPECT_EQ(Rendo_FreePort(7), 1);
    // 42 was freed first, yet the lowest free port, 7, comes back before 42.
    ASSERT_EQ(Rendo_GetPort(&port), 1);
    EXPECT_EQ(port, 7);
    EXPECT_EQ(Log(7), "Rendo_GetPort");  // a new life starts a new log
    ASSERT_EQ(Rendo_GetPort(&port), 1);
    EXPECT_EQ(port, 42);
    // Refused without a place to write the port.
    EXPECT_EQ(Rendo_GetPort(nullptr), 0);
    // -1 and RENDO_MAX_PORTS lie outside the valid range 0 to RENDO_MAX_PORTS - 1.
    EXPECT_EQ(Rendo_Play(-1, nullptr), 0);
    EXPECT_EQ(Rendo_Play(RENDO_MAX_PORTS, nullptr), 0);
}

TEST_F(Rendo, ForcedFailures)
{
    int port = 99;
    RendoInspect_SetFailure(RENDO_FAIL_GET_PORT, 1);
    EXPECT_EQ(Rendo_GetPort(&port), 0);
    EXPECT_EQ(port, 99);  // untouched on failure
    RendoInspect_SetFailure(RENDO_FAIL_GET_PORT, 0);
    port = PlayingPort();
    // Failure flags combine with |, so one call turns both on and a later call with 0 turns both
    // off.
    RendoInspect_SetFailure(RENDO_FAIL_INPUT_FULL | RENDO_FAIL_SET_DISPLAY, 1);
    EXPECT_EQ(Feed(port, 10), 0);
    EXPECT_EQ(Rendo_SetDisplayCallBack(port, nullptr), 0);
    RendoInspect_SetFailure(RENDO_FAIL_INPUT_FULL | RENDO_FAIL_SET_DISPLAY, 0);
    EXPECT_EQ(Feed(port, 10), 1);
    // Failed calls stay in the log, each marked with '!', between the successful ones.
    EXPECT_EQ(Log(port),
              "Rendo_GetPort Rendo_SetStreamOpenMode Rendo_OpenStream Rendo_Play Rendo_InputData! "
              "Rendo_SetDisplayCallBack! Rendo_InputData");
}

TEST_F(Rendo, CallLogIsBoundedAndTruncatesLikeSnprintf)
{
    int port = OpenPort();
    // 300 calls overflow the log's bound, so it ends in " ..." while the count stays exact.
    for (int i = 0; i < 300; ++i)
        Rendo_RefreshPlay(port);
    std::string full = Log(port);
    EXPECT_EQ(full.substr(full.size() - 4), " ...");
    char small[10];
    // As with snprintf, the return is the full length while the 10-byte buffer gets its first nine
    // characters, "Rendo_Get", and a NUL.
    int length = RendoInspect_CallLog(port, small, sizeof(small));
    EXPECT_EQ(length, static_cast<int>(full.size()));
    EXPECT_STREQ(small, "Rendo_Get");
    EXPECT_EQ(RendoInspect_CallLog(port, nullptr, 0), length);
    // -1 for a port outside the range.
    EXPECT_EQ(RendoInspect_CallLog(-1, small, sizeof(small)), -1);
    EXPECT_EQ(RendoInspect_CallCount(port, "Rendo_RefreshPlay"), 300);
}

// ---- Input buffer, clock, speed, sound ------------------------------------

TEST_F(Rendo, InputBufferIsBoundedAndFillsUntilDrained)
{
    int port = OpenPort();  // not playing: nothing drains
    EXPECT_EQ(Info(port).bufferCapacity, RENDO_MAX_BUFFER);
    const unsigned chunk = 64 * 1024;
    int accepted = 0;
    while (Feed(port, chunk) == 1)
        ++accepted;
    // With 64 KiB chunks and no draining, exactly RENDO_MAX_BUFFER / 65536 are taken, and the
    // buffer then holds RENDO_MAX_BUFFER bytes; both checks need that bound to be a multiple of 64
    // KiB.
    EXPECT_EQ(accepted, RENDO_MAX_BUFFER / static_cast<int>(chunk));
    EXPECT_EQ(Feed(port, 1), 0);
    EXPECT_EQ(Info(port).bufferedBytes, RENDO_MAX_BUFFER);
    // inputBytes counts accepted bytes only; the refused 1-byte feed adds nothing.
    EXPECT_EQ(Info(port).inputBytes, static_cast<unsigned long long>(RENDO_MAX_BUFFER));

    EXPECT_EQ(Rendo_ResetSourceBuffer(port), 1);
    EXPECT_EQ(Info(port).bufferedBytes, 0);
    EXPECT_EQ(Feed(port, RENDO_MAX_BUFFER + 1), 0);  // never fits
    // A zero-length feed is accepted.
    EXPECT_EQ(Feed(port, 0), 1);

    // Playing drains it (at the slowest speed, so that the pause below
    // surely comes before the end); paused keeps what is left.
    ASSERT_EQ(Feed(port, RENDO_MAX_BUFFER), 1);
    // Slow is called until it is refused, which leaves the slowest step.
    while (Rendo_Slow(port) == 1) {
    }
    ASSERT_EQ(Rendo_Play(port, nullptr), 1);
    EXPECT_TRUE(testutil::WaitUntil([&] { return Info(port).bufferedBytes < RENDO_MAX_BUFFER; }));
    ASSERT_EQ(Rendo_Pause(port, 1), 1);
    // left must be above 0, which holds only because the pause came before the buffer ran dry.
    int left = Info(port).bufferedBytes;
    EXPECT_GT(left, 0);
    EXPECT_EQ(Feed(port, 16), 1);
    // A paused port takes new input and keeps it all.
    EXPECT_EQ(Info(port).bufferedBytes, left + 16);
    ASSERT_EQ(Rendo_Pause(port, 0), 1);
    // Fast until refused, so the rest drains as quickly as the port allows.
    while (Rendo_Fast(port) == 1) {
    }
    EXPECT_TRUE(testutil::WaitUntil([&] { return Info(port).bufferedBytes == 0; }));
}

TEST_F(Rendo, BufferSizeFollowsOpenStreamWithinBounds)
{
    const struct {
        unsigned asked;
        int capacity;
    } cases[] = {{0, RENDO_MIN_BUFFER}, {100000, 100000}, {kOpenBuffer, RENDO_MAX_BUFFER}};
    for (const auto& c : cases) {
        int port = -1;
        // Each case takes a new port; the earlier ones stay open until the TearDown reset.
        ASSERT_EQ(Rendo_GetPort(&port), 1);
        ASSERT_EQ(Rendo_OpenStream(port, nullptr, 0, c.asked), 1);
        EXPECT_EQ(Info(port).bufferCapacity, c.capacity) << c.asked;
    }
    int port = -1;
    ASSERT_EQ(Rendo_GetPort(&port), 1);
    EXPECT_EQ(Rendo_OpenStream(port, nullptr, 5, kOpenBuffer), 0);  // no header bytes
}

TEST_F(Rendo, PlayedTimeRunsWhilePlayingScaledBySpeed)
{
    using Clock = std::chrono::steady_clock;
    int port = OpenPort();
    EXPECT_EQ(Rendo_GetPlayedTimeEx(port), 0u);
    ASSERT_EQ(Rendo_Play(port, nullptr), 1);
    // Played time counts from 0 while playing; waiting for 20 shows that it moves at all.
    EXPECT_TRUE(testutil::WaitUntil([&] { return Rendo_GetPlayedTimeEx(port) >= 20; }));

    // Paused: the clock stands still.
    ASSERT_EQ(Rendo_Pause(port, 1), 1);
    unsigned paused = Rendo_GetPlayedTimeEx(port);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The 30 ms sleep while paused must add nothing.
    EXPECT_EQ(Rendo_GetPlayedTimeEx(port), paused);
    ASSERT_EQ(Rendo_Pause(port, 0), 1);

    // At 4x, played time between two reads is four times the wall time
    // between them (bounded from both sides by the reads' own instants).
    ASSERT_EQ(Rendo_Fast(port), 1);
    ASSERT_EQ(Rendo_Fast(port), 1);
    auto t0 = Clock::now();
    unsigned a = Rendo_GetPlayedTimeEx(port);
    auto t1 = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto t2 = Clock::now();
    unsigned b = Rendo_GetPlayedTimeEx(port);
    auto t3 = Clock::now();
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    // t2 - t1 lies inside the interval between the reads and t3 - t0 contains it, so the played
    // time must fall between four times each; 2 of slack covers rounding of the whole units. After
    // a 50 ms sleep, b - a is about 200.
    EXPECT_GE(b - a + 2.0, 4 * ms(t2 - t1));
    EXPECT_LE(b - a, 4 * ms(t3 - t0) + 2.0);

    ASSERT_EQ(Rendo_Stop(port), 1);
    // Stop sets played time back to 0.
    EXPECT_EQ(Rendo_GetPlayedTimeEx(port), 0u);
    EXPECT_EQ(Rendo_GetPlayedTimeEx(port + 1), 0u);  // no stream there
}

TEST_F(Rendo, SpeedStepsAreBounded)
{
    int port = PlayingPort();
    // From step 0, exactly RENDO_MAX_SPEED_STEP calls succeed and the next one is refused, leaving
    // the step at its maximum.
    for (int step = 1; step <= RENDO_MAX_SPEED_STEP; ++step)
        EXPECT_EQ(Rendo_Fast(port), 1);
    EXPECT_EQ(Rendo_Fast(port), 0);
    EXPECT_EQ(Info(port).speedStep, RENDO_MAX_SPEED_STEP);
    // From the maximum, Slow succeeds RENDO_MAX_SPEED_STEP - RENDO_MIN_SPEED_STEP times, then is
    // refused at the minimum.
    for (int step = RENDO_MAX_SPEED_STEP - 1; step >= RENDO_MIN_SPEED_STEP; --step)
        EXPECT_EQ(Rendo_Slow(port), 1);
    EXPECT_EQ(Rendo_Slow(port), 0);
    EXPECT_EQ(Info(port).speedStep, RENDO_MIN_SPEED_STEP);
    // A new stream starts at normal speed.
    ASSERT_EQ(Rendo_CloseStream(port), 1);
    ASSERT_EQ(Rendo_OpenStream(port, nullptr, 0, kOpenBuffer), 1);
    EXPECT_EQ(Info(port).speedStep, 0);
}

TEST_F(Rendo, SoundVolumeAndSettings)
{
    int a = PlayingPort();
    int b = PlayingPort();
    EXPECT_EQ(Rendo_StopSound(), 0);  // none on
    EXPECT_EQ(Rendo_PlaySound(a), 1);
    // soundMode reads 2 for exclusive sound, 1 for shared sound and 0 for off.
    EXPECT_EQ(Info(a).soundMode, 2);
    EXPECT_EQ(Rendo_PlaySound(b), 1);  // exclusive: moves to b
    EXPECT_EQ(Info(a).soundMode, 0);
    EXPECT_EQ(Info(b).soundMode, 2);
    EXPECT_EQ(Rendo_StopSound(), 1);
    EXPECT_EQ(Info(b).soundMode, 0);
    // StopSound takes no port, yet the call is logged on b, the port whose sound it turned off.
    EXPECT_EQ(RendoInspect_CallCount(b, "Rendo_StopSound"), 1);

    EXPECT_EQ(Rendo_PlaySoundShare(a), 1);
    EXPECT_EQ(Info(a).soundMode, 1);
    EXPECT_EQ(Rendo_StopSoundShare(a), 1);
    EXPECT_EQ(Info(a).soundMode, 0);

    // The volume is stored as given, 0xfffe here.
    EXPECT_EQ(Rendo_SetVolume(a, 0xfffe), 1);
    EXPECT_EQ(Rendo_ThrowBFrameNum(a, 3), 1);
    EXPECT_EQ(Rendo_RefreshPlay(a), 1);
    EXPECT_EQ(Info(a).volume, 0xfffe);
    EXPECT_EQ(Info(a).throwBFrames, 3u);

    // Closing a stream turns its exclusive sound off.
    EXPECT_EQ(Rendo_PlaySound(a), 1);
    EXPECT_EQ(Rendo_CloseStream(a), 1);
    // The close already turned a's exclusive sound off, so StopSound finds none on and returns 0.
    EXPECT_EQ(Rendo_StopSound(), 0);
}

// ---- Play thread and display callback --------------------------------------

struct FrameSeen {
    // Callbacks write the plain fields first and increment calls last, so a reader that sees calls
    // above 0 through the atomic also sees those writes.
    std::atomic<int> calls{0};
    int port = -1, size = 0, width = 0, height = 0, type = 0, reserved = -1;
    unsigned char topLeft[3] = {};
};
FrameSeen g_seen;

// The unnamed argument, the stamp, is not recorded; the first three bytes of the buffer are the
// top-left pixel.
void RecordFrame(int port, char* buffer, int size, int width, int height, int, int type, int reserved)
{
    g_seen.port = port;
    g_seen.size = size;
    g_seen.width = width;
    g_seen.height = height;
    g_seen.type = type;
    g_seen.reserved = reserved;
    memcpy(g_seen.topLeft, buffer, 3);
    g_seen.calls.fetch_add(1);
}

// Unregisters from inside the display callback; the test expects exactly one call and no deadlock.
void UnregisterSelf(int port, char* buffer, int size, int width, int height, int stamp, int type, int reserved)
{
    RecordFrame(port, buffer, size, width, height, stamp, type, reserved);
    Rendo_SetDisplayCallBack(port, nullptr);
}

std::atomic<int> g_draws{0};
std::atomic<int> g_drawUser{0};
// The picture of the last draw, as its device context described it.
RendoDrawContext g_drawn{};
unsigned char g_drawnTopLeft[3];
// dc points at a RendoDrawContext; the struct and its first three pixel bytes are copied during
// the call so the test can read them after the callback returns.
void CountDraw(int, void* dc, int user)
{
    g_drawn = *static_cast<const RendoDrawContext*>(dc);
    memcpy(g_drawnTopLeft, g_drawn.pixels, 3);
    g_drawUser = user;
    g_draws.fetch_add(1);
}

class RendoDisplay : public Rendo {
protected:
    void SetUp() override
    {
        // The globals outlive each test, so their counters are cleared after the base reset.
        Rendo::SetUp();
        g_seen.calls = 0;
        g_draws = 0;
    }
};

TEST_F(RendoDisplay, FramesReachTheDisplayCallbackWhilePlayingWithInput)
{
    int port = PlayingPort();
    ASSERT_EQ(Rendo_SetDisplayCallBack(port, RecordFrame), 1);
    // 77 is handed back as the draw callback's last argument.
    ASSERT_EQ(Rendo_RegisterDrawFun(port, CountDraw, 77), 1);
    EXPECT_EQ(Info(port).hasDisplayCallBack, 1);
    ASSERT_EQ(Feed(port, 1000), 1);
    ASSERT_EQ(RendoInspect_WaitFrames(port, 1, 10000), 1);
    // Also waits for both callbacks to have recorded something before their fields are read.
    ASSERT_TRUE(testutil::WaitUntil([] { return g_seen.calls > 0 && g_draws > 0; }));
    EXPECT_EQ(g_seen.port, port);
    EXPECT_EQ(g_seen.size, kFrameBytes);
    EXPECT_EQ(g_seen.width, RENDO_FRAME_WIDTH);
    EXPECT_EQ(g_seen.height, RENDO_FRAME_HEIGHT);
    EXPECT_EQ(g_seen.type, RENDO_FRAME_RGB24);
    EXPECT_EQ(g_seen.reserved, 0);
    EXPECT_GT(g_seen.topLeft[0], 200);  // the white bar
    EXPECT_EQ(g_drawUser, 77);
    // The draw callback's device context is the same picture.
    EXPECT_EQ(g_drawn.width, RENDO_FRAME_WIDTH);
    EXPECT_EQ(g_drawn.height, RENDO_FRAME_HEIGHT);
    EXPECT_EQ(g_drawn.size, kFrameBytes);
    EXPECT_EQ(g_drawn.type, RENDO_FRAME_RGB24);
    EXPECT_EQ(memcmp(g_drawnTopLeft, g_seen.topLeft, 3), 0);
    // Unset from another thread: once the call returns, no more frames.
    ASSERT_EQ(Rendo_SetDisplayCallBack(port, nullptr), 1);
    int calls = g_seen.calls;
    ASSERT_EQ(Feed(port, 1000), 1);
    // Waits for one more shown frame; it must not reach RecordFrame.
    ASSERT_EQ(RendoInspect_WaitFrames(port, Info(port).framesShown + 1, 10000), 1);
    EXPECT_EQ(g_seen.calls, calls);
}

// The dialect's own header, and SDP headers without a stream the decoder
// knows, keep the test picture.
TEST_F(RendoDisplay, HeadersOtherThanAKnownSdpShowTheTestPicture)
{
    std::string dialect(40, '\0');  // as the dialect's servers send it
    // Only the first four bytes are text; byte i after them is i * 5 + 1, so byte 4 is 21.
    for (size_t i = 0; i < dialect.size(); ++i)
        dialect[i] = i < 4 ? "ZSHD"[i] : static_cast<char>(i * 5 + 1);
    const struct {
        const char* what;
        std::string header;
    } cases[] = {
        {"dialect header", dialect},
        {"SDP of another codec", "v=0\r\ns=x\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\n"},
        {"SDP with audio only", "v=0\r\nm=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"},
        {"H.264 outside the first video stream", "v=0\r\nm=video 0 RTP/AVP 33\r\nm=video 0 RTP/AVP 96\r\n"
                                                  "a=rtpmap:96 H264/90000\r\n"},
        {"not quite an SDP", "v=01\r\nm=video 0 RTP/AVP 26\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A full reset per case, so each case starts from a fresh port and counters.
        RendoInspect_Reset();
        g_seen.calls = 0;
        int port = -1;
        ASSERT_EQ(Rendo_GetPort(&port), 1);
        std::string header = c.header;
        ASSERT_EQ(Rendo_OpenStream(port, reinterpret_cast<unsigned char*>(header.data()),
                                   static_cast<unsigned>(header.size()), kOpenBuffer),
                  1);
        // None of these headers yields a codec, though the header length is still recorded.
        EXPECT_EQ(Info(port).codec, RENDO_CODEC_NONE);
        EXPECT_EQ(Info(port).headerLength, static_cast<int>(header.size()));
        ASSERT_EQ(Rendo_Play(port, nullptr), 1);
        ASSERT_EQ(Rendo_SetDisplayCallBack(port, RecordFrame), 1);
        ASSERT_EQ(Feed(port, 1000), 1);
        ASSERT_TRUE(testutil::WaitUntil([] { return g_seen.calls > 0; }));
        EXPECT_EQ(g_seen.width, RENDO_FRAME_WIDTH);
        EXPECT_EQ(g_seen.height, RENDO_FRAME_HEIGHT);
        EXPECT_GT(g_seen.topLeft[0], 200);  // the white bar
    }
}

TEST_F(RendoDisplay, NoFramesWithoutInputOrWhilePaused)
{
    int port = PlayingPort();
    ASSERT_EQ(Rendo_SetDisplayCallBack(port, RecordFrame), 1);
    // 200 is a short wait that must pass with no frame, first while playing with no input.
    EXPECT_EQ(RendoInspect_WaitFrames(port, 1, 200), 0);  // playing, no input
    ASSERT_EQ(Rendo_Pause(port, 1), 1);
    ASSERT_EQ(Feed(port, 1000), 1);
    EXPECT_EQ(RendoInspect_WaitFrames(port, 1, 200), 0);  // input, paused
    EXPECT_EQ(g_seen.calls, 0);
    ASSERT_EQ(Rendo_Pause(port, 0), 1);
    // On resuming, the input fed while paused brings a frame.
    EXPECT_EQ(RendoInspect_WaitFrames(port, 1, 10000), 1);
}

TEST_F(RendoDisplay, CallbackMayUnregisterItselfWithoutDeadlock)
{
    int port = PlayingPort();
    ASSERT_EQ(Rendo_SetDisplayCallBack(port, UnregisterSelf), 1);
    // Five feeds of 100 KiB each, enough for more than one frame.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(Feed(port, 100 * 1024), 1);  // several ticks of input
    ASSERT_TRUE(testutil::WaitUntil([&] { return Info(port).bufferedBytes == 0; }));
    // One call only: the unregistering inside the callback applies from the next frame.
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(Info(port).hasDisplayCallBack, 0);
    // Frames are still counted as shown after the callback is gone.
    EXPECT_GE(Info(port).framesShown, 2u);
}

TEST_F(RendoDisplay, FramesOffDrainsWithoutShowing)
{
    int port = PlayingPort();
    ASSERT_EQ(Rendo_SetDisplayCallBack(port, RecordFrame), 1);
    // With this switch on, input drains but no frame is shown or handed to the callback.
    RendoInspect_SetFailure(RENDO_FAIL_FRAMES_OFF, 1);
    ASSERT_EQ(Feed(port, 1000), 1);
    ASSERT_TRUE(testutil::WaitUntil([&] { return Info(port).bufferedBytes == 0; }));
    EXPECT_EQ(Info(port).framesShown, 0u);
    EXPECT_EQ(g_seen.calls, 0);
}

// A callback that closes and frees its own port, as a host tearing down from
// inside the display thread might.
void CloseFromInside(int port, char*, int, int, int, int, int, int)
{
    // Stop, close and free in this order, the only order in which the port accepts being freed.
    Rendo_Stop(port);
    Rendo_CloseStream(port);
    Rendo_FreePort(port);
    g_seen.calls.fetch_add(1);
}

TEST_F(RendoDisplay, ThreadRunsWhileStreamsAreOpen)
{
    EXPECT_EQ(RendoInspect_ThreadRunning(), 0);
    int a = OpenPort();
    int b = OpenPort();
    EXPECT_EQ(RendoInspect_ThreadRunning(), 1);
    ASSERT_EQ(Rendo_CloseStream(a), 1);
    EXPECT_EQ(RendoInspect_ThreadRunning(), 1);
    ASSERT_EQ(Rendo_CloseStream(b), 1);
    // The thread stops when the last open stream is closed.
    EXPECT_EQ(RendoInspect_ThreadRunning(), 0);

    // The last stream closed from the play thread itself: the thread cannot
    // join itself and stays until the next stop.
    int c = PlayingPort();
    ASSERT_EQ(Rendo_SetDisplayCallBack(c, CloseFromInside), 1);
    ASSERT_EQ(Feed(c, 1000), 1);
    // Waits until the callback has freed its own port.
    ASSERT_TRUE(testutil::WaitUntil([&] { return State(c) == RENDO_PORT_FREE; }));
    EXPECT_EQ(g_seen.calls, 1);
    int d = OpenPort();
    // The lowest free port is handed out again.
    EXPECT_EQ(d, c);  // reused
    ASSERT_EQ(Rendo_CloseStream(d), 1);
    // Closing that stream from outside stops the thread the inside close left running.
    EXPECT_EQ(RendoInspect_ThreadRunning(), 0);
}

// ---- Picture files ----------------------------------------------------------

std::string TempPath(const char* name)
{
    // The process id in the name keeps parallel runs from sharing files.
    return testing::TempDir() + "rendo_" + std::to_string(getpid()) + "_" + name;
}

// Grabs one frame the way the client's grab does: convert inside the
// display callback, then unregister.
std::string g_bmpPath, g_jpegPath;
std::atomic<int> g_converted{0};
// ok sums the two converters' results, 2 when both succeed; it is stored last, so the test's wait
// on g_converted >= 0 only ends after both files are written.
void ConvertAndUnregister(int port, char* buffer, int size, int width, int height, int, int type, int)
{
    int ok = Rendo_ConvertToBmpFile(buffer, size, width, height, type, g_bmpPath.c_str());
    ok += Rendo_ConvertToJpegFile(buffer, size, width, height, type, g_jpegPath.c_str());
    Rendo_SetDisplayCallBack(port, nullptr);
    g_converted = ok;
}

TEST_F(RendoDisplay, GrabbedFrameConvertsToBmpAndJpeg)
{
    g_bmpPath = TempPath("grab.bmp");
    g_jpegPath = TempPath("grab.jpg");
    // -1 means the callback has not run yet.
    g_converted = -1;
    int port = PlayingPort();
    ASSERT_EQ(Rendo_SetDisplayCallBack(port, ConvertAndUnregister), 1);
    ASSERT_EQ(Feed(port, 1000), 1);
    ASSERT_TRUE(testutil::WaitUntil([] { return g_converted >= 0; }));
    EXPECT_EQ(g_converted, 2);

    std::vector<unsigned char> bmp = ReadAll(g_bmpPath);
    const unsigned rowBytes = RENDO_FRAME_WIDTH * 3;  // 960: already 4-aligned
    // A 54-byte header, then rows of 960 bytes with no padding.
    ASSERT_EQ(bmp.size(), 54u + rowBytes * RENDO_FRAME_HEIGHT);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // Le reads little-endian fields: file size at 2, pixel data offset at 10, width at 18, height
    // at 22 and bits per pixel at 28.
    EXPECT_EQ(Le(bmp, 2, 4), bmp.size());
    EXPECT_EQ(Le(bmp, 10, 4), 54u);
    EXPECT_EQ(Le(bmp, 18, 4), static_cast<unsigned>(RENDO_FRAME_WIDTH));
    EXPECT_EQ(Le(bmp, 22, 4), static_cast<unsigned>(RENDO_FRAME_HEIGHT));
    EXPECT_EQ(Le(bmp, 28, 2), 24u);
    // Top-left pixel (last row in the file, B G R): the white bar; top-right: black.
    size_t top = 54 + static_cast<size_t>(rowBytes) * (RENDO_FRAME_HEIGHT - 1);
    EXPECT_GT(bmp[top + 2], 200);
    EXPECT_LT(bmp[top + rowBytes - 1], 40);

    JpegPicture jpeg = DecodeJpeg(ReadAll(g_jpegPath));
    EXPECT_EQ(jpeg.width, RENDO_FRAME_WIDTH);
    EXPECT_EQ(jpeg.height, RENDO_FRAME_HEIGHT);
    ASSERT_EQ(jpeg.components, 3);
    // The yellow bar (second of eight): red and green high, blue low.
    const unsigned char* yellow = &jpeg.pixels[(RENDO_FRAME_WIDTH * 3 / 16) * 3];
    EXPECT_GT(yellow[0], 200);
    EXPECT_GT(yellow[1], 200);
    EXPECT_LT(yellow[2], 60);
    unlink(g_bmpPath.c_str());
    unlink(g_jpegPath.c_str());
}

TEST_F(Rendo, ConvertersRefuseBadFramesAndLeaveNoFile)
{
    std::vector<char> frame(kFrameBytes, 0);
    std::string path = TempPath("bad.pic");
    const int w = RENDO_FRAME_WIDTH, h = RENDO_FRAME_HEIGHT;
    const struct {
        const char* what;
        char* buffer;
        int size, width, height, type;
        const char* path;
    } cases[] = {
        {"null buffer", nullptr, kFrameBytes, w, h, RENDO_FRAME_RGB24, path.c_str()},
        {"null path", frame.data(), kFrameBytes, w, h, RENDO_FRAME_RGB24, nullptr},
        {"unknown type", frame.data(), kFrameBytes, w, h, 2, path.c_str()},
        {"size too small", frame.data(), kFrameBytes - 1, w, h, RENDO_FRAME_RGB24, path.c_str()},
        {"negative size", frame.data(), -1, w, h, RENDO_FRAME_RGB24, path.c_str()},
        {"zero width", frame.data(), kFrameBytes, 0, h, RENDO_FRAME_RGB24, path.c_str()},
        {"huge side", frame.data(), kFrameBytes, 100000, 1, RENDO_FRAME_RGB24, path.c_str()},
        {"unwritable path", frame.data(), kFrameBytes, w, h, RENDO_FRAME_RGB24, "/nonexistent-dir/x.pic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Rendo_ConvertToBmpFile(c.buffer, c.size, c.width, c.height, c.type, c.path), 0);
        EXPECT_EQ(Rendo_ConvertToJpegFile(c.buffer, c.size, c.width, c.height, c.type, c.path), 0);
        // Neither refused call may leave a file behind.
        EXPECT_NE(access(path.c_str(), F_OK), 0);
    }
    // An odd width pads BMP rows to four bytes.
    ASSERT_EQ(Rendo_ConvertToBmpFile(frame.data(), 5 * 3 * 3, 5, 3, RENDO_FRAME_RGB24, path.c_str()), 1);
    // Width 5 gives 15 bytes per row, padded to 16; three rows make 54 + 48 bytes.
    EXPECT_EQ(ReadAll(path).size(), 54u + 16u * 3u);
    unlink(path.c_str());
}

// A file that cannot be written whole (a file-size limit in a child
// process) is reported as a failure and removed, for both formats.
TEST_F(Rendo, ConvertersRemoveAFileThatCouldNotBeWrittenWhole)
{
    std::vector<char> frame(kFrameBytes, 0x40);
    std::string path = TempPath("limited.pic");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGXFSZ is ignored, so a write past the limit fails with an error instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};  // below even the JPEG headers
        setrlimit(RLIMIT_FSIZE, &limit);
        int code = 0;
        // Each format sets its own bit when it reports success or leaves a file.
        if (Rendo_ConvertToBmpFile(frame.data(), kFrameBytes, RENDO_FRAME_WIDTH, RENDO_FRAME_HEIGHT,
                                   RENDO_FRAME_RGB24, path.c_str()) != 0 || access(path.c_str(), F_OK) == 0)
            code |= 1;
        if (Rendo_ConvertToJpegFile(frame.data(), kFrameBytes, RENDO_FRAME_WIDTH, RENDO_FRAME_HEIGHT,
                                    RENDO_FRAME_RGB24, path.c_str()) != 0 || access(path.c_str(), F_OK) == 0)
            code |= 2;
        // _exit leaves the child without running gtest's or the process's exit handlers.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal fails here rather than being read as an exit code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: BMP, 2: JPEG";
    unlink(path.c_str());
}

// ---- Concurrency ------------------------------------------------------------

void CountAny(int, char*, int, int, int, int, int, int)
{
    // Only counts calls; the frame itself is not read.
    g_seen.calls.fetch_add(1);
}

TEST_F(RendoDisplay, PortsRunConcurrentlyFromManyThreads)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                int port = -1;
                // The chain stops at the first failing call and counts one failure; a port left
                // open then also shows up in PortsInUse below.
                bool ok = Rendo_GetPort(&port) && Rendo_SetStreamOpenMode(port, 0) &&
                          Rendo_OpenStream(port, g_header, 3, kOpenBuffer) && Rendo_Play(port, nullptr) &&
                          Rendo_SetDisplayCallBack(port, CountAny) && Feed(port, 2000) &&
                          RendoInspect_WaitFrames(port, 1, 10000) && Rendo_SetDisplayCallBack(port, nullptr) &&
                          Rendo_Stop(port) && Rendo_ResetSourceBuffer(port) && Rendo_CloseStream(port) &&
                          Rendo_FreePort(port);
                if (!ok)
                    failures.fetch_add(1);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(g_seen.calls, 0);
    EXPECT_EQ(RendoInspect_PortsInUse(), 0);
    // After every thread has closed and freed its ports, the play thread must have stopped too.
    EXPECT_EQ(RendoInspect_ThreadRunning(), 0);
}

}  // namespace
