// streamclient's commands against streamclient-server on 127.0.0.1: exit
// codes and the lines that matter, the error cases included.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "CliFixture.h"
#include "PictureCheck.h"
#include "StdRtspServer.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// A listening socket on 127.0.0.1 that accepts nothing and answers nothing:
// connections complete in the kernel and then hear nothing.
class SilentListener {
public:
    SilentListener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_fd, 8);
        socklen_t len = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~SilentListener() { close(m_fd); }
    unsigned short Port() const { return m_port; }

private:
    int m_fd = -1;
    unsigned short m_port = 0;
};

// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] != '.')
                names.emplace_back(e->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A port on 127.0.0.1 where nothing listens.
unsigned short ClosedPort()
{
    SilentListener gone;
    return gone.Port();
}

using CliTest = CliFixture;

TEST_F(CliTest, PlayOverUdpWritesTheBlocksAndGrabsAPicture)
{
    Result r = Cli({"play", LiveUrl(), "--udp", "--seconds", "1.5", "--out", Path("stream.bin"), "--grab",
                    Path("shot.bmp")});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("message 1: setup timestamp "));
    EXPECT_THAT(r.out, HasSubstr("message 2: open result 1 (opened)"));
    EXPECT_THAT(r.out, HasSubstr("opened: stream header of 40 bytes"));
    EXPECT_THAT(r.out, HasSubstr("grab " + Path("shot.bmp") + ": ok"));
    EXPECT_THAT(r.out, HasSubstr(" over UDP, "));
    EXPECT_THAT(r.out, HasSubstr(" 0 sequence gaps"));
    long blocks = NumberAfter(r.out, "summary: played [0-9.]+ s over UDP, ");
    EXPECT_GT(blocks, 10) << r.out;
    long written = NumberAfter(r.out, "wrote ");
    std::string file = ReadFile(Path("stream.bin"));
    EXPECT_EQ(static_cast<long>(file.size()), written);
    // The header, then whole RTP packets of the live stream.
    EXPECT_EQ(file.size(), 40 + 1012 * static_cast<std::size_t>(blocks)) << r.out;
    EXPECT_EQ(ReadFile(Path("shot.bmp")).substr(0, 2), "BM");
    EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, PlayOverTcpUntilCtrlC)
{
    testutil::ChildProcess child;
    Start(child, {"play", LiveUrl(), "--tcp"});
    ASSERT_TRUE(child.WaitForOut("playing (Ctrl-C stops)")) << child.Out() << child.Err();
    ASSERT_TRUE(child.WaitForOut("message 2: open result 1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    child.Signal(SIGINT);
    ASSERT_EQ(child.Wait(std::chrono::seconds(20)), 0) << child.Err();
    std::string out = child.Out();
    EXPECT_THAT(out, HasSubstr("over TCP, "));
    EXPECT_THAT(out, HasSubstr("sequence gaps not counted over TCP, stopped by Ctrl-C"));
    EXPECT_GT(NumberAfter(out, "summary: played [0-9.]+ s over TCP, "), 0) << out;
    EXPECT_TRUE(ServerLogs("TEARDOWN " + LiveUrl())) << ServerLog();
}

TEST_F(CliTest, PlayARecordingOfTheFolder)
{
    Result r = Cli({"play", RecordingUrl(kRecording), "--seconds", "1", "--out", Path("rec.bin")});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The recording's bytes in packets of 1000 bytes after a 12-byte header each.
    std::string file = ReadFile(Path("rec.bin"));
    ASSERT_GT(file.size(), 40u + 1012);
    EXPECT_EQ(file.substr(40 + 12, 1000), m_recording.substr(0, 1000));
}

TEST_F(CliTest, VerboseShowsTheLibraryLinesOnStandardErrorOnly)
{
    Result quiet = Cli({"play", LiveUrl(), "--seconds", "0.5"});
    ASSERT_EQ(quiet.code, 0) << quiet.err;
    EXPECT_THAT(quiet.out + quiet.err, Not(HasSubstr("kqv")));
    Result verbose = Cli({"--verbose", "play", LiveUrl(), "--seconds", "0.5"});
    ASSERT_EQ(verbose.code, 0) << verbose.err;
    EXPECT_THAT(verbose.err, HasSubstr("kqv----------RecvPacket, Packet length is 1012."));
    EXPECT_THAT(verbose.out, Not(HasSubstr("kqv")));
    // The option may follow the command as well.
    EXPECT_EQ(Cli({"play", LiveUrl(), "--seconds", "0.2", "-v"}).code, 0);
}

TEST_F(CliTest, WindowWithoutADisplaySaysSoAndPlaysOn)
{
    testutil::ChildProcess child;
    std::vector<std::string> argv = {STREAMCLIENT_BIN, "play", LiveUrl(), "--seconds", "0.5", "--window",
                                     "--client-port", std::to_string(FreeUdpPair())};
    ASSERT_TRUE(child.Start(argv, {"DISPLAY", "WAYLAND_DISPLAY"}));
    ASSERT_EQ(child.Wait(), 0) << child.Err();
    EXPECT_THAT(child.Err(), HasSubstr("streamclient: no window is available: there is no display"));
    EXPECT_THAT(child.Out(), HasSubstr("summary: played"));
}

// --frames: a whole picture every --every seconds of play, in order, named
// by sequence and play time, as JPEG or (--frame-type bmp) BMP.
TEST_F(CliTest, PlayWritesAPictureEveryFewSecondsIntoTheFolder)
{
    struct Case {
        std::vector<std::string> type;
        const char* ending;
    };
    const Case cases[] = {{{}, "jpg"}, {{"--frame-type", "bmp"}, "bmp"}};
    for (const Case& c : cases) {
        std::string folder = Path(std::string("frames_") + c.ending);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        std::vector<std::string> args = {"play", LiveUrl(), "--seconds", "2.7", "--frames", folder + "/", "--every", "0.8"};
        args.insert(args.end(), c.type.begin(), c.type.end());
        Result r = Cli(args);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        std::vector<std::string> names = FolderNames(folder);
        // Pictures at 0.8, 1.6 and 2.4 s; a grab may have run late, never more.
        ASSERT_GE(names.size(), 2u) << r.out << r.err;
        ASSERT_LE(names.size(), 3u) << r.out;
        EXPECT_THAT(r.out, HasSubstr("frames: wrote " + std::to_string(names.size()) + " pictures to " + folder));
        double last = 0;
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(names[i], m, std::regex(std::string("frame-([0-9]{6})-([0-9.]+)s\\.") + c.ending)))
                << names[i];
            EXPECT_EQ(std::stoul(m[1]), i + 1) << names[i];
            double at = std::stod(m[2]);
            EXPECT_GE(at, 0.8 * static_cast<double>(i + 1) - 0.01) << names[i];
            EXPECT_GT(at, last) << names[i];
            last = at;
            EXPECT_THAT(r.out, HasSubstr("grab " + folder + "/" + names[i] + ": ok"));
            if (std::string(c.ending) == "bmp")
                picturecheck::ExpectBmp(folder + "/" + names[i]);
            else
                picturecheck::ExpectJpeg(folder + "/" + names[i]);
        }
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(CliTest, ControlsRunInTheOrderGiven)
{
    Result r = Cli({"control", LiveUrl(), "--video", "10,20,30,40", "--seek", "12", "--rate", "up", "--ptz", "3,7",
                    "--set-parameter", "mode=night", "--rate", "down", "--grab", Path("c.jpg")});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<std::string> expected = {"video 10,20,30,40: ok, the server reports 10,20,30,40",
                                         "seek 12 s: ok",
                                         "rate up: ok",
                                         "ptz 3,7: ok",
                                         "set-parameter 'mode=night': ok, reply 'mode=night'",
                                         "rate down: ok",
                                         "grab " + Path("c.jpg") + ": ok",
                                         "controls: 7 of 7 ok"};
    std::size_t at = 0;
    for (const std::string& line : expected) {
        std::size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << r.out;
        at = found + line.size();
    }
    EXPECT_EQ(ReadFile(Path("c.jpg")).substr(0, 2), "\xff\xd8");
    std::string log = ServerLog();
    EXPECT_THAT(log, HasSubstr("SET_PARAMETER " + LiveUrl()));
    EXPECT_THAT(log, HasSubstr("OPTIONS " + LiveUrl()));
}

TEST_F(CliTest, AFailedControlSetsTheExitCodeAndTheOthersRun)
{
    Result r = Cli({"control", RecordingUrl(kRecording), "--ptz", "3,1", "--seek", "5"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("ptz 3,1: failed: only a live stream has it"));
    EXPECT_THAT(r.out, HasSubstr("seek 5 s: ok"));
    EXPECT_THAT(r.out, HasSubstr("controls: 1 of 2 ok"));
}

TEST_F(CliTest, DownloadOfTheFolderRecordingIsComplete)
{
    Result r = Cli({"download", RecordingUrl(kRecording), Path("copy.bin"), "--delay", "2"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("message 2: open result 1 (opened)"));
    EXPECT_THAT(r.out, HasSubstr("download: 100%"));  // plain lines: the output is no terminal
    EXPECT_THAT(r.out, HasSubstr(std::to_string(kRecordingSize) + " bytes"));
    EXPECT_THAT(r.out, HasSubstr("100%, finished"));
    EXPECT_EQ(ReadFile(Path("copy.bin")), m_recording);
    EXPECT_THAT(ServerLog(), HasSubstr("SETUP " + RecordingUrl(kRecording)));
}

TEST_F(CliTest, ManagementQueries)
{
    Result state = Cli({"mf", MfAddress(), "state"});
    ASSERT_EQ(state.code, 0) << state.err;
    EXPECT_THAT(state.out, HasSubstr("port pool    100-200"));
    EXPECT_THAT(state.out, HasSubstr("listen port  554"));

    Result config = Cli({"mf", MfAddress(), "config", "8000", "8001", "9000", "9100"});
    ASSERT_EQ(config.code, 0) << config.err;
    EXPECT_THAT(config.out, HasSubstr("port pool    9000-9100"));
    EXPECT_THAT(config.out, HasSubstr("result       accepted"));

    Result log = Cli({"mf", MfAddress(), "log", "1", "--from", "20200101", "000000", "--to", "20991231", "235959"});
    ASSERT_EQ(log.code, 0) << log.err;
    EXPECT_THAT(log.out, HasSubstr("type 1  record 1"));
    EXPECT_THAT(log.out, HasSubstr("type 3  record 3"));
    EXPECT_THAT(log.out, HasSubstr("3 log records"));
    std::string server = ServerLog();
    for (const char* method : {"mf state_request", "mf conf_request", "mf log_request"})
        EXPECT_THAT(server, HasSubstr(method));
}

TEST_F(CliTest, HelpVersionAndExitCodeTable)
{
    for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"play", "--help"}, {"control", "--help"},
                                          {"download", "--help"}, {"mf", "--help"}}) {
        Result r = Cli(args);
        EXPECT_EQ(r.code, 0) << args[0];
        EXPECT_THAT(r.out, HasSubstr("Exit codes:")) << args[0];
        EXPECT_THAT(r.out, HasSubstr("  5  an output file: missing folder")) << args[0];
    }
    Result version = Cli({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_THAT(version.out, HasSubstr("streamclient 1."));
}

// Each wrong use: its exit code and the one line on standard error.
TEST_F(CliTest, ErrorCasesGiveOneLineAndTheirExitCode)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string line;
    };
    std::string refused = "rtsp://127.0.0.1:" + std::to_string(ClosedPort()) + "/live/av_stream";
    const Case cases[] = {
        {{"play", "http://127.0.0.1/av_stream"}, 2, "malformed URL 'http://127.0.0.1/av_stream'"},
        {{"play", "rtsp://127.0.0.1:99999/av_stream"}, 2, "the port is not a number from 1 to 65535"},
        {{"play", "--bogus", LiveUrl()}, 2, "--bogus"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{}, 2, "A subcommand is required"},
        {{"control", LiveUrl(), "--video", "1,2,3"}, 2, "B,C,S,H"},
        {{"control", LiveUrl(), "--rate", "sideways"}, 2, "sideways"},
        {{"play", LiveUrl(), "--grab", Path("x.png")}, 2, "must end in .bmp, .jpg or .jpeg"},
        {{"mf", "127.0.0.1", "state"}, 2, "malformed address '127.0.0.1'"},
        {{"play", LiveUrl(), "--client-port", "10001"}, 2, "expected an even port"},
        {{"play", refused, "--seconds", "1"}, 3, "connection refused or host unreachable"},
        {{"download", refused, Path("d.bin")}, 3, "connection refused or host unreachable"},
        {{"mf", "127.0.0.1:" + std::to_string(ClosedPort()), "state"}, 3, "cannot connect to the management server"},
        {{"play", RecordingUrl("missing.bin"), "--seconds", "1"}, 4, "refused it with an error answer"},
        {{"play", LiveUrl(), "--out", Path("no/such/folder/x.bin")}, 5, "does not exist"},
        {{"download", RecordingUrl(kRecording), Path("nofolder/x.bin")}, 5, "does not exist"},
        {{"control", LiveUrl(), "--grab", Path("none/x.jpg")}, 5, "does not exist"},
        {{"play", LiveUrl(), "--frames", Path("none")}, 5, "frames folder '" + Path("none") + "' does not exist"},
        {{"play", LiveUrl(), "--frames", Path("recordings/") + kRecording}, 5, "is not a folder"},
        {{"play", LiveUrl(), "--every", "2"}, 2, "--every requires --frames"},
        {{"play", LiveUrl(), "--frames", Path("."), "--every", "0"}, 2, "--every"},
        {{"play", LiveUrl(), "--frames", Path("."), "--frame-type", "png"}, 2, "--frame-type"},
    };
    for (const Case& c : cases) {
        Result r = Cli(c.args);
        std::string shown = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.code, c.code) << shown << "\n" << r.out << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.line)) << shown;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << "\n" << r.err;
        EXPECT_THAT(r.err, Not(HasSubstr("kqv"))) << shown;
    }
}

TEST_F(CliTest, ServersThatDoNotAnswer)
{
    SilentListener silent;
    std::string address = "127.0.0.1:" + std::to_string(silent.Port());
    Result play = Cli({"play", "rtsp://" + address + "/live/av_stream", "--seconds", "1"});
    EXPECT_EQ(play.code, 4) << play.out << play.err;
    EXPECT_THAT(play.err, HasSubstr("the server did not answer within 8 s"));
    Result mf = Cli({"mf", address, "state"});
    EXPECT_EQ(mf.code, 4) << mf.out << mf.err;
    EXPECT_THAT(mf.err, HasSubstr("state query: no answer within 3 s"));
}

#ifdef SC_STD_SERVER_PATH
// The standard profile against GStreamer's RTSP server, interleaved over TCP
// with a password: every block is one RTP packet, so gaps are counted; the
// password is shown nowhere; a wrong one is a refused open.
TEST_F(CliTest, PlaysAStandardServerWithAPassword)
{
    testutil::StdRtspServer server({"--auth", "digest", "--user", "u", "--password", "pw9", "--transport", "tcp"});
    ASSERT_TRUE(server.Start()) << server.Error();
    Result r = Cli({"play", server.Url("/h264", "u:pw9"), "--tcp", "--seconds", "2", "--protocol", "standard"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("opening rtsp://u:***@127.0.0.1:" + std::to_string(server.Port()) + "/h264 over TCP"));
    EXPECT_THAT(r.out, HasSubstr("(standard RTSP: the session description)"));
    EXPECT_THAT(r.out, HasSubstr(" 0 sequence gaps"));
    EXPECT_GT(NumberAfter(r.out, "summary: played [0-9.]+ s over TCP, "), 10) << r.out;
    Result wrong = Cli({"play", server.Url("/h264", "u:nope"), "--seconds", "1", "--verbose"});
    EXPECT_EQ(wrong.code, 4) << wrong.out << wrong.err;
    EXPECT_THAT(wrong.err, HasSubstr("cannot open rtsp://u:***@127.0.0.1:"));
    EXPECT_THAT(wrong.err, HasSubstr("the server refused the user and password"));
    for (const std::string& text : {r.out, r.err, wrong.out, wrong.err}) {
        EXPECT_THAT(text, Not(HasSubstr("pw9")));
        EXPECT_THAT(text, Not(HasSubstr("nope")));
    }
}
#endif

}  // namespace
