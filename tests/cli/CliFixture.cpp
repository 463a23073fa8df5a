#include "CliFixture.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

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

void CliFixture::Start(testutil::ChildProcess& child, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {STREAMCLIENT_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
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
