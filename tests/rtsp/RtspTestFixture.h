// Shared fixture of the RTSP session tests: a recorder for every host
// callback, a bundled server on 127.0.0.1, and port pools moved to pairs
// that are free on this machine.
#ifndef SC_RTSP_TEST_FIXTURE_H
#define SC_RTSP_TEST_FIXTURE_H

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RtspTestServer.h"
#include "StreamClient.h"
#include "TestUtil.h"
#include "player/ZorPlayerEngine.h"

namespace rtsptest {

// What the host saw, in order. Events read "sink:ts:<t>", "sink:open:<r>",
// "sink:lost", "msg:<message>:<param>", "data:<type>:<length>",
// "progress:<percent>:<finished>".
class Recorder {
public:
    static Recorder& Get();

    void Reset();
    void Event(const std::string& e);
    void Data(int type, const char* data, int length, unsigned long fileSize);
    void Progress(int percent, bool finished);

    std::vector<std::string> Events();
    // Events that start with `prefix`, in order.
    std::vector<std::string> EventsWith(const std::string& prefix);
    std::string Header();
    std::string Media();
    int Blocks();
    std::vector<unsigned long> FileSizes();
    std::vector<std::pair<int, bool>> ProgressReports();
    // Waits until `done` holds (checked on every event).
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(15));

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::string> m_events;
    std::string m_header;
    std::string m_media;
    int m_blocks = 0;
    std::vector<unsigned long> m_fileSizes;
    std::vector<std::pair<int, bool>> m_progress;
};

class Sink : public IZorClientAdviseSink {
public:
    int OnSetupTimestamp(int timestamp) override;
    int OnOpenResult(int result) override;
    int OnDisconnected() override;
};

int OnData(int handle, int user, int type, char* data, int length);
int OnDataNW(int handle, int user, int type, char* data, int length, unsigned long fileSize);
int OnMsg(int handle, int message, int param, int reserved);
int OnProgress(int handle, int percent, bool finished);

// Open descriptors and threads of this process.
int CountFds();
int CountThreads();

class RtspTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the bundled server with `config` (rules added before).
    void StartServer(testsrv::Config config = {});
    std::string Url(const std::string& path = "/av_stream") const;
    // Moves the UDP and TCP pools to one pair each that is free now.
    static void UseFreePorts();
    static void WarmUp();
    // Waits until the threads and descriptors are back to the counts taken
    // in SetUp (sources and wrappers end asynchronously).
    bool BackToBaseline();

    std::unique_ptr<testsrv::RtspTestServer> m_server;
    std::vector<testsrv::Rule> m_rules;
    Sink m_sink;
    int m_baseFds = 0;
    int m_baseThreads = 0;
};

}  // namespace rtsptest

#endif
