#include "CliFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "TestUtil.h"

const char CliFixture::kRecording[] = "clip.bin";

void CliFixture::SetUp()
{
    char dir[] = "/tmp/sc_cli_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    m_dir = dir;
    ASSERT_EQ(mkdir(Path("recordings").c_str(), 0700), 0);
    m_recording.resize(kRecordingSize);
    for (std::size_t i = 0; i < m_recording.size(); ++i)
        m_recording[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
    std::ofstream(Path("recordings/") + kRecording, std::ios::binary) << m_recording;

    ASSERT_TRUE(m_server.Start({STREAMCLIENT_SERVER_BIN, "--rtsp-port", "0", "--mf-port", "0", "--recordings",
                                Path("recordings")}));
    ASSERT_TRUE(m_server.WaitForOut("Ctrl-C stops")) << m_server.Out() << m_server.Err();
    std::smatch m;
    std::string out = m_server.Out();
    ASSERT_TRUE(std::regex_search(out, m, std::regex("RTSP on 127\\.0\\.0\\.1:([0-9]+)"))) << out;
    m_rtspPort = static_cast<unsigned short>(std::stoi(m[1]));
    ASSERT_TRUE(std::regex_search(out, m, std::regex("management on 127\\.0\\.0\\.1:([0-9]+)"))) << out;
    m_mfPort = static_cast<unsigned short>(std::stoi(m[1]));
}

void CliFixture::TearDown()
{
    m_server.Signal(SIGINT);
    EXPECT_EQ(m_server.Wait(std::chrono::seconds(20)), 0) << m_server.Err();
    EXPECT_NE(m_server.Out().find("streamclient-server: stopped after"), std::string::npos);
    std::string cmd = "rm -rf '" + m_dir + "'";
    if (!m_dir.empty() && system(cmd.c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << m_dir;
}

// An even port whose pair is free for UDP, from the system's own choice, so
// that players of tests running at the same time take different ports.
unsigned short CliFixture::FreeUdpPair()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        unsigned short port = static_cast<unsigned short>(testutil::FreePort(SOCK_DGRAM) & ~1u);
        if (port > 1024 && port < 65000 && BindsUdp(port) && BindsUdp(static_cast<unsigned short>(port + 1)))
            return port;
    }
    return 0;
}

bool CliFixture::BindsUdp(unsigned short port)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

void CliFixture::Start(testutil::ChildProcess& child, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {STREAMCLIENT_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    bool player = std::find(args.begin(), args.end(), "play") != args.end() ||
                  std::find(args.begin(), args.end(), "control") != args.end();
    if (player) {
        argv.push_back("--client-port");
        argv.push_back(std::to_string(FreeUdpPair()));
    }
    ASSERT_TRUE(child.Start(argv));
}

CliFixture::Result CliFixture::Cli(const std::vector<std::string>& args, std::chrono::seconds timeout)
{
    testutil::ChildProcess child;
    Start(child, args);
    int code = child.Wait(timeout);
    return Result{code, child.Out(), child.Err()};
}

std::string CliFixture::LiveUrl() const
{
    return "rtsp://127.0.0.1:" + std::to_string(m_rtspPort) + "/live/av_stream";
}

std::string CliFixture::RecordingUrl(const std::string& name) const
{
    return "rtsp://127.0.0.1:" + std::to_string(m_rtspPort) + "/records/" + name;
}

std::string CliFixture::MfAddress() const
{
    return "127.0.0.1:" + std::to_string(m_mfPort);
}

std::string CliFixture::ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

long CliFixture::NumberAfter(const std::string& text, const std::string& before)
{
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(before + "([0-9]+)")))
        return -1;
    return std::stol(m[1]);
}
