// What a host's standard output receives from the library during a stream,
// by STREAMCLIENT_LOG and a log callback. Each case runs a host process that
// plays 20 packets of the bundled server's live stream.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

// Result of one host process: its exit code, plus its output split into lines.
struct HostRun {
    int exitCode;
    std::vector<std::string> out;  // lines on standard output
    std::vector<std::string> sunk;  // "<level> <line>" as the callback received them
};

// Splits on '\n'. A last line without a line end is still kept, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Starts the host with the link mode (0 for TCP, 1 for UDP), one environment entry and, if asked,
// the "callback" argument. It then waits for the host to exit.
HostRun RunHost(int linkMode, const std::string& env, bool callback)
{
    testutil::ChildProcess child;
    std::vector<std::string> argv = {LOG_STREAM_HOST, std::to_string(linkMode)};
    if (callback)
        argv.push_back("callback");
    EXPECT_TRUE(child.Start(argv, {env}));
    // Everything the host wrote to standard output came from the library, because the host writes
    // its own lines to standard error.
    HostRun run{child.Wait(), Lines(child.Out()), {}};
    for (const std::string& line : Lines(child.Err())) {
        // Keeps only the callback's lines: those starting with "cb ", with that prefix cut off,
        // leaving "<level> <line>".
        if (line.rfind("cb ", 0) == 0)
            run.sunk.push_back(line.substr(3));
    }
    return run;
}

// The packet lines' lengths add up to the 20 packets of 1012 bytes; the
// other lines are returned in order.
std::vector<std::string> CheckPacketLines(const std::vector<std::string>& lines, const std::string& prefix)
{
    // Sums the lengths in the packet lines rather than counting the lines, because over TCP
    // several packets may be logged as one block. Twenty packets of 1012 bytes make 20240 bytes in
    // total. `prefix` is "" for standard output and "3 " for callback lines, where 3 is the packet
    // lines' level.
    static const std::regex packet("kqv----------RecvPacket, Packet length is ([0-9]+)\\.");
    std::vector<std::string> others;
    long bytes = 0;
    for (const std::string& line : lines) {
        std::smatch m;
        std::string text = line.substr(prefix.size());
        if (line.compare(0, prefix.size(), prefix) == 0 && std::regex_match(text, m, packet))
            bytes += std::stol(m[1]);
        else
            others.push_back(line);
    }
    EXPECT_EQ(bytes, 20 * 1012);
    return others;
}

// The two lines the TCP transmitter writes at setup. These appear only in TCP mode, and the
// callback receives them at level 2.
const std::vector<std::string> kTcpLines = {"kqv--------CTcpTransmitter setsockopt SO_LINGER return 0.",
                                            "kqv--------CTcpTransmitter bind return 0."};

// Parameter 0 runs the host over TCP and 1 over UDP. Both modes run every case.
class LogStreamTest : public testing::TestWithParam<int> {
protected:
    int LinkMode() const { return GetParam(); }
    bool Tcp() const { return GetParam() == 0; }
};

TEST_P(LogStreamTest, NothingSetPrintsTheLinesAsBefore)
{
    HostRun run = RunHost(LinkMode(), "STREAMCLIENT_LOG", false);
    ASSERT_EQ(run.exitCode, 0);
    // Without a level, standard output holds the packet lines and, over TCP only, the two setup
    // lines.
    EXPECT_EQ(CheckPacketLines(run.out, ""), Tcp() ? kTcpLines : std::vector<std::string>{});
}

TEST_P(LogStreamTest, LevelOffOrErrorLeavesStandardOutputEmpty)
{
    // Both levels drop the packet lines (level 3) and the TCP setup lines (level 2), so standard
    // output stays empty in both modes.
    for (const char* env : {"STREAMCLIENT_LOG=off", "STREAMCLIENT_LOG=error"}) {
        HostRun run = RunHost(LinkMode(), env, false);
        EXPECT_EQ(run.exitCode, 0) << env;
        EXPECT_EQ(run.out, std::vector<std::string>{}) << env;
    }
}

TEST_P(LogStreamTest, LevelInfoDropsThePacketLines)
{
    // At info, the level-3 packet lines go, but the level-2 TCP setup lines stay.
    HostRun run = RunHost(LinkMode(), "STREAMCLIENT_LOG=info", false);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, Tcp() ? kTcpLines : std::vector<std::string>{});
}

TEST_P(LogStreamTest, CallbackGetsEveryLineAndStandardOutputNone)
{
    // With a callback set, standard output gets nothing. The callback receives the packet lines at
    // level 3 and the TCP lines at level 2.
    HostRun run = RunHost(LinkMode(), "STREAMCLIENT_LOG", true);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::vector<std::string>{});
    std::vector<std::string> others = CheckPacketLines(run.sunk, "3 ");
    std::vector<std::string> expected;
    for (const std::string& line : Tcp() ? kTcpLines : std::vector<std::string>{})
        expected.push_back("2 " + line);
    EXPECT_EQ(others, expected);
}

TEST_P(LogStreamTest, CallbackWithLevelOffGetsNothing)
{
    // The off level filters before the callback, so it receives no line either.
    HostRun run = RunHost(LinkMode(), "STREAMCLIENT_LOG=off", true);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::vector<std::string>{});
    EXPECT_EQ(run.sunk, std::vector<std::string>{});
}

// Names the instances Tcp and Udp after the link mode.
INSTANTIATE_TEST_SUITE_P(LinkModes, LogStreamTest, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 0 ? "Tcp" : "Udp"; });

}  // namespace
