// Runs streamclient-server on 127.0.0.1 (free ports, a recordings folder of
// one file) for each test, and streamclient against it as a separate process.
#ifndef SC_CLI_FIXTURE_H
#define SC_CLI_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ChildProcess.h"

class CliFixture : public testing::Test {
protected:
    struct Result {
        int code;
        std::string out;
        std::string err;
    };

    void SetUp() override;
    void TearDown() override;

    // Runs streamclient with `args`; waits up to `timeout` for its end.
    Result Cli(const std::vector<std::string>& args, std::chrono::seconds timeout = std::chrono::seconds(60));
    // Starts streamclient without waiting (for Ctrl-C tests). A play or
    // control command gets its own --client-port.
    void Start(testutil::ChildProcess& child, const std::vector<std::string>& args);

    std::string LiveUrl() const;
    std::string RecordingUrl(const std::string& name) const;
    std::string MfAddress() const;
    // A path in the test's own temporary folder.
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // What the server printed so far (its request lines).
    std::string ServerLog() const { return m_server.Out(); }
    // The server's log shows `text` within a generous bound (it logs after
    // the client may have gone).
    bool ServerLogs(const std::string& text) { return m_server.WaitForOut(text); }
    static std::string ReadFile(const std::string& path);
    // A number that a line of `text` carries after the pattern `before`; -1 without one.
    static long NumberAfter(const std::string& text, const std::string& before);
    static unsigned short FreeUdpPair();
    static bool BindsUdp(unsigned short port);

    // The recording the server's folder holds: kRecording of kRecordingSize bytes.
    static const char kRecording[];
    static const std::size_t kRecordingSize = 300000;
    std::string m_recording;

private:
    testutil::ChildProcess m_server;
    std::string m_dir;
    unsigned short m_rtspPort = 0;
    unsigned short m_mfPort = 0;
};

#endif
