// streamclient play --window on a virtual display, against streamclient-server:
// the window shows the stream's pictures and closes on the window's close
// request, on Ctrl-C and after --seconds; a display that cannot be opened
// leaves the play going without a window.
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "CliFixture.h"
#include "TestUtil.h"
#include "VirtualDisplay.h"

namespace {

// The environment of a play with a window on `display`. SDL draws in
// software: the virtual display has no GPU, and the GL stand-in's threads
// (not built for the sanitizers) would be reported as racing. The window
// system's libraries (SDL, X11, D-Bus) keep allocations to the end of the
// process, and without frame pointers their stacks cannot be told apart for
// a suppression: a sanitized build checks the windowed plays for everything
// but leaks (the plays without a window check those).
std::vector<std::string> WindowEnvironment(const std::string& display)
{
    return {display, "WAYLAND_DISPLAY", "SDL_RENDER_DRIVER=software", "SDL_FRAMEBUFFER_ACCELERATION=0",
            "LSAN_OPTIONS=detect_leaks=0"};
}

using testing::HasSubstr;

// The decoder stand-in's test picture: eight bars over the top two thirds.
const unsigned char kBars[8][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                                   {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {16, 16, 16}};
const int kTestWidth = 320;
const int kTestHeight = 240;

class CliWindowTest : public CliFixture {
protected:
    void SetUp() override
    {
        if (!testutil::VirtualDisplay::Available())
            GTEST_SKIP() << "Xvfb is needed for the window tests";
        CliFixture::SetUp();
        ASSERT_TRUE(m_display.Start()) << "the virtual display did not start";
    }

    // Starts a play with a window on the virtual display.
    void StartWindowed(testutil::ChildProcess& child, std::vector<std::string> extra)
    {
        std::vector<std::string> argv = {STREAMCLIENT_BIN, "play", LiveUrl(), "--window", "--client-port",
                                         std::to_string(FreeUdpPair())};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ASSERT_TRUE(child.Start(argv, WindowEnvironment("DISPLAY=" + m_display.Name())));
        ASSERT_TRUE(child.WaitForOut("window: open")) << child.Out() << child.Err();
    }

    // The player's window once it has taken the picture's size.
    Window PictureWindow(int width, int height)
    {
        Window window = 0;
        bool sized = testutil::WaitUntil(
            [&] {
                int w = 0, h = 0;
                window = m_display.FindWindow("streamclient rtsp://");
                return window != 0 && m_display.ShownSize(window, &w, &h) && w == width && h == height;
            },
            std::chrono::seconds(20));
        return sized ? window : 0;
    }

    testutil::VirtualDisplay m_display;
};

// How many bars of the test picture the window shows at their colour.
int BarsShown(const std::vector<unsigned char>& rgb, int width, int height)
{
    int matching = 0;
    for (int bar = 0; bar < 8; ++bar) {
        const unsigned char* p = rgb.data() + (static_cast<size_t>(height / 3) * width + (bar * 2 + 1) * width / 16) * 3;
        bool same = true;
        for (int c = 0; c < 3; ++c)
            same = same && std::abs(p[c] - kBars[bar][c]) <= 8;
        matching += same;
    }
    return matching;
}

TEST_F(CliWindowTest, ShowsTheStreamUntilTheWindowIsClosed)
{
    testutil::ChildProcess child;
    StartWindowed(child, {});
    Window window = PictureWindow(kTestWidth, kTestHeight);
    ASSERT_NE(window, 0u) << child.Out() << child.Err();
    ASSERT_TRUE(testutil::WaitUntil(
        [&] { return BarsShown(m_display.Pixels(window, kTestWidth, kTestHeight), kTestWidth, kTestHeight) == 8; },
        std::chrono::seconds(20)))
        << "the window does not show the test picture";
    m_display.RequestClose(window);
    ASSERT_EQ(child.Wait(std::chrono::seconds(20)), 0) << child.Out() << child.Err();
    std::string out = child.Out();
    EXPECT_THAT(out, HasSubstr(", window closed"));
    EXPECT_GT(NumberAfter(out, "window: showed "), 0) << out;
    EXPECT_THAT(out, HasSubstr(" pictures of 320x240"));
    EXPECT_EQ(child.Err(), "");
}

// Ctrl-C and the end of --seconds close the window and end the play as without one.
TEST_F(CliWindowTest, CtrlCAndTheEndOfThePlayCloseTheWindow)
{
    struct Case {
        std::vector<std::string> extra;
        bool ctrlC;
        const char* end;
    };
    const Case cases[] = {{{}, true, ", stopped by Ctrl-C"}, {{"--seconds", "1.5"}, false, " sequence gaps\n"}};
    for (const Case& c : cases) {
        testutil::ChildProcess child;
        StartWindowed(child, c.extra);
        if (c.ctrlC) {
            ASSERT_NE(PictureWindow(kTestWidth, kTestHeight), 0u) << child.Out() << child.Err();
            child.Signal(SIGINT);
        }
        ASSERT_EQ(child.Wait(std::chrono::seconds(20)), 0) << child.Out() << child.Err();
        EXPECT_THAT(child.Out(), HasSubstr("window: showed "));
        EXPECT_THAT(child.Out(), HasSubstr(c.end));
        EXPECT_EQ(m_display.FindWindow("streamclient rtsp://"), 0u);
    }
}

// A display that is named but cannot be opened: said once, and the play goes on.
TEST_F(CliWindowTest, ADisplayThatCannotBeOpenedLeavesThePlayWithoutAWindow)
{
    testutil::ChildProcess child;
    std::vector<std::string> argv = {STREAMCLIENT_BIN, "play", LiveUrl(), "--window", "--seconds", "0.5",
                                     "--client-port", std::to_string(FreeUdpPair())};
    ASSERT_TRUE(child.Start(argv, WindowEnvironment("DISPLAY=:" + std::to_string(60000 + getpid() % 5000))));
    ASSERT_EQ(child.Wait(), 0) << child.Err();
    EXPECT_THAT(child.Err(), HasSubstr("streamclient: no window is available: the display cannot be opened ("));
    EXPECT_THAT(child.Err(), HasSubstr("); playing without one\n"));
    EXPECT_THAT(child.Out(), HasSubstr("summary: played"));
    EXPECT_THAT(child.Out(), testing::Not(HasSubstr("window: ")));
}

}  // namespace
