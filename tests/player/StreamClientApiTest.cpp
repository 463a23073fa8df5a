/*
 * Tests the flat StreamClient_ and ZORS_ functions against the process-wide engine from
 * GetZorPlayerEngine. Each test initialises the library, and TearDown destroys every handle from 0
 * to 99, then checks that no player is left for the next test. Captured records standard output so
 * the tests can match the printed failure lines and their numeric codes. The cases cover handle
 * range and reuse, time conversion, protocol profiles, open failures, source threads, grab
 * arguments and parallel callers.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <thread>
#include <vector>

#include "ApiCalls.h"
#include "TestUtil.h"
#include "player/ZorPlayerEngine.h"

namespace {

// A non-null message callback is needed: creating with nullptr fails with code 1.
int Msg(int, int, int, int) { return 0; }
// Only its address is used, as a window handle.
int g_window;

class ApiTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitStreamClientLib(), 0); }
    void TearDown() override
    {
        // Destroying a free handle returns -1, which is ignored here, so every handle can be swept
        // blindly.
        for (int h = 0; h < 100; ++h)
            StreamClient_Destroy(h);
        EXPECT_EQ(GetZorPlayerEngine()->GetPlayerNum(), 0);
    }

    static std::string Captured(const std::function<void()>& call)
    {
        // Output is caught only between these two calls, and they cannot nest.
        testing::internal::CaptureStdout();
        call();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(ApiTest, HandlesOutsideTheRangeAreRefused)
{
    // -1 and 100 lie just outside the handle range 0 to 99.
    for (int handle : {-1, 100}) {
        for (const ApiCall& call : HandleCalls()) {
            std::string out = Captured([&] { EXPECT_EQ(call.call(handle), RefusedResult(call)) << call.name; });
            std::string name = call.name;
            if (name == "OpenURL" || name == "Play") {
                // Only OpenURL and Play print. Code 2 means the handle is out of range.
                EXPECT_EQ(out, "kqv--------client StreamClient_" + name + " failed 2\n");
            }
        }
    }
}

TEST_F(ApiTest, HandleWithoutPlayerIsRefused)
{
    // Handle 3 is in range but has no player. OpenURL prints code 3 and then code 4, while Play
    // prints only 3.
    for (const ApiCall& call : HandleCalls())
        EXPECT_EQ(call.call(3), RefusedResult(call)) << call.name;
    char url[] = "rtsp://127.0.0.1/av_stream";
    EXPECT_EQ(Captured([&] { StreamClient_OpenURL(3, url, 0); }),
              "kqv--------client StreamClient_OpenURL failed 3\nkqv--------client StreamClient_OpenURL failed 4\n");
    EXPECT_EQ(Captured([] { StreamClient_Play(3); }), "kqv--------client StreamClient_Play failed 3\n");
}

TEST_F(ApiTest, HandlesFirstInFirstOutUpToOneHundred)
{
    // ZORS_CreatePlayer and StreamClient_CreatePlayer share one table of handles, filled in order
    // from 0 to 99.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(ZORS_CreatePlayer(nullptr, nullptr, nullptr, Msg, 1), i);
    // The 101st player is refused with code 2.
    EXPECT_EQ(Captured([] { EXPECT_EQ(StreamClient_CreatePlayer(nullptr, &g_window, nullptr, Msg, 0), -1); }),
              "kqv--------client StreamClient_CreatePlayer failed 2\n");
    EXPECT_EQ(InitStreamClientLib(), 0);  // a second init keeps the players
    EXPECT_EQ(GetZorPlayerEngine()->GetPlayerNum(), 100);

    EXPECT_EQ(StreamClient_Stop(5), -1);  // never opened: refused, handle freed
    EXPECT_EQ(StreamClient_Destroy(7), 0);
    EXPECT_EQ(StreamClient_Stop(5), -1);  // gone
    EXPECT_EQ(StreamClient_Destroy(7), -1);
    // Freed handles come back in the order they were freed: 5 first, then 7.
    EXPECT_EQ(StreamClient_CreatePlayer(nullptr, nullptr, nullptr, Msg, 0), 5);
    EXPECT_EQ(StreamClient_CreatePlayer(nullptr, nullptr, nullptr, Msg, 0), 7);
    // The null message callback is refused with code 1, even though handles are free.
    EXPECT_EQ(Captured([] { EXPECT_EQ(StreamClient_CreatePlayer(nullptr, nullptr, nullptr, nullptr, 0), -1); }),
              "kqv--------client StreamClient_CreatePlayer failed 1\n");
}

// The player's milliseconds become 1/64 s in 32-bit unsigned arithmetic; a
// value the player does not write (it is not playing) is converted too.
TEST_F(ApiTest, CurrentTimeConversion)
{
    int h = StreamClient_CreatePlayer(nullptr, nullptr, nullptr, Msg, 0);
    struct {
        unsigned long in;
        unsigned long out;
    } cases[] = {
        {0, 0}, {1, 0}, {1000, 64}, {15625, 1000}, {67108864, 0}, {0xFFFFFFFFul, 4294967}, {0x100000000ul + 1000, 64},
    };
    for (const auto& c : cases) {
        unsigned long time = c.in;
        EXPECT_EQ(StreamClient_GetCurTime(h, &time), -1);
        EXPECT_EQ(time, c.out) << c.in;
    }
    // A null output pointer is refused.
    EXPECT_EQ(StreamClient_GetCurTime(h, nullptr), -1);
}

TEST_F(ApiTest, ProtocolProfilesOfAnIdlePlayer)
{
    int h = StreamClient_CreatePlayer(nullptr, nullptr, nullptr, Msg, 0);
    // Profiles 0 to 2 are accepted while the player is idle; 3 and -1 are refused.
    for (int profile : {0, 1, 2})
        EXPECT_EQ(StreamClient_SetProtocol(h, profile), 0);
    EXPECT_EQ(ZORS_SetProtocol(h, 0), 0);
    EXPECT_EQ(StreamClient_SetProtocol(h, 3), -1);
    EXPECT_EQ(ZORS_SetProtocol(h, -1), -1);
    EXPECT_EQ(StreamClient_Destroy(h), 0);
}

TEST_F(ApiTest, OpenFailuresAreReported)
{
    int h = StreamClient_CreatePlayer(nullptr, nullptr, nullptr, Msg, 0);
    char file[] = "file:///tmp/a.mp4";
    // A file URL fails before any connection is tried, so only the code-4 line appears.
    EXPECT_EQ(Captured([&] { EXPECT_EQ(StreamClient_OpenURL(h, file, 0), -1); }),
              "kqv--------client StreamClient_OpenURL failed 4\n");
    std::string closed = "rtsp://127.0.0.1:" + std::to_string(testutil::FreePort()) + "/av_stream";
    // The connection to a port from testutil::FreePort is expected to fail. The search with find
    // allows other lines in the output.
    std::string out = Captured([&] { EXPECT_EQ(ZORS_OpenURL(h, &closed[0], 0), -1); });
    EXPECT_NE(out.find("kqv--------client StreamClient_OpenURL failed 4\n"), std::string::npos);
    // After the failed open the player never left the closed state, so Begin fails with code 1.
    EXPECT_EQ(Captured([&] { EXPECT_EQ(StreamClient_Play(h), -1); }), "kqv--------client CZorPlayer Begin failed 1\n");
}

// Each entry in /proc/self/task is one thread of this process; "." and ".." are skipped. Returns 0
// if the directory cannot be opened.
int CountThreads()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

// The source of a failed open keeps its control thread until it is stopped:
// a new open stops the old one, and so does Stop.
TEST_F(ApiTest, SourceOfAFailedOpenEndsWithTheNextOpenOrStop)
{
    std::thread([] {}).join();  // a sanitizer's helper thread starts with the first thread
    int base = CountThreads();
    int h = StreamClient_CreatePlayer(nullptr, nullptr, nullptr, Msg, 0);
    std::string closed = "rtsp://127.0.0.1:" + std::to_string(testutil::FreePort()) + "/av_stream";
    Captured([&] {
        EXPECT_EQ(StreamClient_OpenURL(h, &closed[0], 0), -1);
        EXPECT_EQ(StreamClient_OpenURL(h, &closed[0], 0), -1);
    });
    // Two failed opens leave one extra thread, so the second open ended the first source's thread.
    // WaitUntil polls because threads end asynchronously.
    EXPECT_TRUE(testutil::WaitUntil([&] { return CountThreads() == base + 1; }));
    // Stop returns -1 here, yet it still ends the kept source's thread.
    EXPECT_EQ(StreamClient_Stop(h), -1);
    EXPECT_TRUE(testutil::WaitUntil([&] { return CountThreads() == base; }));
}

TEST_F(ApiTest, GrabNeedsAPathAWindowAndAPlayChannel)
{
    int bare = StreamClient_CreatePlayer(nullptr, nullptr, nullptr, Msg, 0);
    int windowed = StreamClient_CreatePlayer(nullptr, &g_window, nullptr, Msg, 0);
    // 1025 characters is longer than the grab accepts.
    std::string tooLong(1025, 'p');
    EXPECT_EQ(StreamClient_GrabPic(windowed, nullptr, 0), -1);
    EXPECT_EQ(StreamClient_GrabPic(windowed, tooLong.c_str(), 0), -1);
    // bare was created without a window.
    EXPECT_EQ(StreamClient_GrabPic(bare, "/tmp/sc_grab.bmp", 0), -1);
    EXPECT_EQ(ZORS_GrabPic(windowed, "/tmp/sc_grab.bmp", 0), -1);  // no stream: no play channel
}

TEST_F(ApiTest, BoolFunctionsOnAPlayerWithoutStream)
{
    int h = StreamClient_CreatePlayer(nullptr, nullptr, nullptr, Msg, 0);
    int rect[4] = {1, 2, 3, 4};
    int port = 77;
    EXPECT_FALSE(StreamClient_PTZSelZoomIn(h, nullptr));
    EXPECT_FALSE(ZORS_PTZSelZoomIn(h, rect));
    EXPECT_FALSE(StreamClient_GetPlayPort(h, nullptr));
    EXPECT_FALSE(ZORS_GetPlayPort(h, &port));
    // A failed GetPlayPort leaves the caller's port untouched.
    EXPECT_EQ(port, 77);
    // 256 as the first value is refused by the argument check alone.
    EXPECT_EQ(StreamClient_SetVideoParams(h, 256, 0, 0, 0), -1);
    EXPECT_EQ(ZORS_SetDDrawDevice(h), 0);
    EXPECT_EQ(ZORS_InitDDrawDevice(h), 0);
    ZORS_ReleaseDDrawDevice(h);
}

// Host threads on different handles run in parallel; each keeps its own
// handle through create, calls and destroy.
TEST_F(ApiTest, ConcurrentHostThreads)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures, t] {
            for (int i = 0; i < 200; ++i) {
                // t % 2 alternates the last argument between 0 and 1 across threads. Each player
                // is destroyed within its own iteration, so at most four are live at once.
                int h = StreamClient_CreatePlayer(nullptr, &g_window, nullptr, Msg, t % 2);
                unsigned long time = 1000;
                // An unopened player refuses GetCurTime and SetVolume, but still converts 1000 to
                // 64. The atomic counter collects failures from every thread.
                if (h < 0 || StreamClient_GetCurTime(h, &time) != -1 || time != 64 ||
                    StreamClient_SetVolume(h, 3) != -1 || StreamClient_Destroy(h) != 0)
                    ++failures;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
}

}  // namespace
