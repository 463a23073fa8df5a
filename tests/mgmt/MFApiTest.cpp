#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "mgmt/MFClient.h"
#include "MgmtTestServer.h"
#include "TestUtil.h"

namespace {

using S = CMgmtTestServer;

// Lets unique_ptr destroy a client through MF_ClientDestroy.
struct ClientCloser {
    void operator()(MF_CLIENT* c) const { MF_ClientDestroy(c); }
};
using ClientPtr = std::unique_ptr<MF_CLIENT, ClientCloser>;

// Log-query callback: copies exactly textLength bytes of each record into the vector passed as
// `user`.
int CountLogs(MF_LOG_ITEM* item, int, void* user)
{
    static_cast<std::vector<std::string>*>(user)->push_back(std::string(item->text, static_cast<size_t>(item->textLength)));
    return 0;
}

// Starts the server, connects one client and installs CountLogs, so each delivered record lands in
// m_logs. Teardown destroys the client before stopping the server.
class MgmtClient : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start());
        m_client.reset(MF_ClientInit("127.0.0.1", m_server.Port()));
        ASSERT_NE(m_client, nullptr);
        ASSERT_EQ(MF_SET_LOGQUERY_CB(m_client.get(), CountLogs, &m_logs), 0);
    }
    void TearDown() override
    {
        m_client.reset();
        m_server.Stop();
    }
    // Sets how the server answers from now on.
    void Behave(const S::Behaviour& b) { m_server.SetBehaviour(b); }
    // Log frames of `records` records each, `gapMs` apart, for ever.
    void BehaveEndless(int records, int gapMs)
    {
        S::Behaviour b;
        b.endlessLog = true;
        b.logRecords = records;
        b.gapMs = gapMs;
        Behave(b);
    }
    int StateQuery(int* error)
    {
        // Passes every output field of m_out. Each starts at 77, so a field the client never wrote
        // still reads 77.
        return MF_StateQuery(m_client.get(), &m_out.client, &m_out.channel, &m_out.low, &m_out.high, &m_out.listen, error);
    }
    int QueryLog(int* error, const char** minimum = nullptr, const char** maximum = nullptr)
    {
        // Query type 1. A null bound array is passed through as is.
        return MF_ClientQueryLog(m_client.get(), 1, minimum, maximum, error);
    }

    struct Outputs {
        // 77 is a marker value: after a failed query, the outputs must still hold it.
        unsigned int client = 77, channel = 77;
        unsigned short low = 77, high = 77, listen = 77;
    } m_out;
    S m_server;
    ClientPtr m_client;
    std::vector<std::string> m_logs;
};

// The response carries portPoolHigh 70001, which does not fit 16 bits: 70001 - 65536 = 4465 is
// what the client stores. The error variable keeps -7 because success does not write it.
TEST_F(MgmtClient, StateQueryFillsOutputs)
{
    S::Behaviour b;
    b.client = 11, b.channel = 22, b.portPoolLow = 30000, b.portPoolHigh = 70001, b.listenport = 554;
    Behave(b);
    int error = -7;
    ASSERT_EQ(StateQuery(&error), 0);
    EXPECT_EQ(error, -7);
    EXPECT_EQ(m_out.client, 11u);
    EXPECT_EQ(m_out.channel, 22u);
    EXPECT_EQ(m_out.low, 30000);
    EXPECT_EQ(m_out.high, static_cast<unsigned short>(70001));  // truncated to 16 bits
    EXPECT_EQ(m_out.listen, 554);
    std::vector<std::string> req = m_server.Requests();
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(S::MethodOf(req[0]), "state_request");
    // The state request always sends listenport 0.
    EXPECT_EQ(S::FieldOf(req[0], "listenport"), "0");
    // Outputs the caller leaves null are skipped.
    unsigned short listen = 0;
    // Null outputs are skipped: only `listen` is written here.
    EXPECT_EQ(MF_StateQuery(m_client.get(), nullptr, nullptr, nullptr, nullptr, &listen, &error), 0);
    EXPECT_EQ(listen, 554);
}

TEST_F(MgmtClient, StateQueryErrors)
{
    // Each case scripts one bad answer to state_request and expects -1, the given error, and
    // untouched outputs. `recovers` marks cases where the connection is still usable for a good
    // query afterwards.
    std::string good = S::StateResponse(200, 1, 2, 3, 4, 5);
    struct Case {
        S::Reply reply;
        int error;
        bool recovers;  // the next query on the same connection succeeds
    } cases[] = {
        {{{S::StateResponse(404, 1, 2, 3, 4, 5)}}, 404, true},
        {{{S::LogResponse(200, 1)}}, MF_ERR_ANSWER, true},
        {{{S::Frame("<MFS/>", 1, '#')}}, MF_ERR_ANSWER, true},
        {{{S::Frame(std::string(3000, ' '))}}, MF_ERR_ANSWER, false},  // its rest stays in the stream
        {{{S::Frame("garbage")}}, MF_ERR_ANSWER, true},
        // result 200 but listenport missing: not an answer, the outputs stay
        {{{S::Frame(S::Xml("status query", "state_response",
                           {{"result", "200"}, {"client", "1"}, {"channel", "2"}, {"portPoolLow", "3"}, {"portPoolHigh", "4"}}))}},
         MF_ERR_ANSWER, true},
        // an error answer carrying only its result still gives that result
        {{{S::Frame(S::Xml("status query", "state_response", {{"result", "503"}}))}}, 503, true},
        {{{good.substr(0, 20), good.substr(20)}, 300}, MF_ERR_ANSWER, false},  // must come in one piece
        {{{}, 0, true}, MF_ERR_IO, false},                                     // server hangs up
    };
    // Counts the requests sent so far, so each round can wait until the server has seen them all
    // before reconnecting and scripting.
    size_t requests = 0;
    for (const Case& c : cases) {
        // Each case on a connection of its own, once the server has seen
        // every earlier request (so that no script goes to an old one).
        ASSERT_TRUE(m_server.WaitRequests(requests, 5000));
        m_client.reset();
        m_client.reset(MF_ClientInit("127.0.0.1", m_server.Port()));
        ASSERT_NE(m_client, nullptr);
        m_server.Script("state_request", c.reply);
        int error = 0;
        EXPECT_EQ(StateQuery(&error), -1);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(m_out.client, 77u);
        EXPECT_EQ(m_out.listen, 77);
        ++requests;
        if (c.recovers) {
            EXPECT_EQ(StateQuery(&error), 0) << c.error;
            ++requests;
        }
        // A recovering query wrote the outputs, so they go back to 77 before the next case.
        m_out = Outputs();
    }
}

TEST_F(MgmtClient, NoClientOrNoErrorVariable)
{
    int error = 0;
    // A null client gives -1. With an error variable, that variable gets MF_ERR_NO_CLIENT. Query
    // type -1 gives the same code.
    EXPECT_EQ(MF_StateQuery(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(MF_StateQuery(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &error), -1);
    EXPECT_EQ(error, MF_ERR_NO_CLIENT);
    EXPECT_EQ(MF_ClientRemoteConfig(nullptr, 1, 2, 3, 4, &error), -1);
    EXPECT_EQ(MF_ClientQueryLog(m_client.get(), -1, nullptr, nullptr, &error), -1);
    EXPECT_EQ(error, MF_ERR_NO_CLIENT);
    // Setting the log callback needs both a client and a function.
    EXPECT_EQ(MF_SET_LOGQUERY_CB(m_client.get(), nullptr, nullptr), -1);
    EXPECT_EQ(MF_SET_LOGQUERY_CB(nullptr, CountLogs, nullptr), -1);
    m_server.Script("state_request", {{S::StateResponse(404, 1, 2, 3, 4, 5)}});
    // With no error variable, a 404 answer still gives -1 and nothing is written. Destroying a
    // null client is accepted.
    EXPECT_EQ(StateQuery(nullptr), -1);
    MF_ClientDestroy(nullptr);
}

TEST_F(MgmtClient, RemoteConfig)
{
    int error = 0;
    // Argument order is listen port, event port, pool high, pool low, as the request fields show:
    // 20000 goes to portPoolHigh and 10000 to portPoolLow.
    ASSERT_EQ(MF_ClientRemoteConfig(m_client.get(), 8000, 8001, 20000, 10000, &error), 0);
    std::vector<std::string> req = m_server.Requests();
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(S::MethodOf(req[0]), "conf_request");
    EXPECT_EQ(S::FieldOf(req[0], "listenPort"), "8000");
    EXPECT_EQ(S::FieldOf(req[0], "eventPort"), "8001");
    EXPECT_EQ(S::FieldOf(req[0], "portPoolHigh"), "20000");
    EXPECT_EQ(S::FieldOf(req[0], "portPoolLow"), "10000");

    // A state response to a configure request, or a conf_response lacking fields, is not taken as
    // an answer. A 503 result is passed back as the error.
    m_server.Script("conf_request", {{S::StateResponse(200, 1, 2, 3, 4, 5)}});
    EXPECT_EQ(MF_ClientRemoteConfig(m_client.get(), 1, 2, 3, 4, &error), -1);
    EXPECT_EQ(error, MF_ERR_ANSWER);
    m_server.Script("conf_request", {{S::Frame(S::Xml("configure", "conf_response", {{"result", "200"}, {"listenPort", "1"}}))}});
    EXPECT_EQ(MF_ClientRemoteConfig(m_client.get(), 1, 2, 3, 4, &error), -1);
    EXPECT_EQ(error, MF_ERR_ANSWER);
    m_server.Script("conf_request", {{S::ConfResponse(503, 1, 2, 3, 4)}});
    EXPECT_EQ(MF_ClientRemoteConfig(m_client.get(), 1, 2, 3, 4, &error), -1);
    EXPECT_EQ(error, 503);
}

TEST_F(MgmtClient, LogQueryDeliversRecords)
{
    // Bounds are given as date and time strings. The null time_min goes out as "0".
    const char* minimum[2] = {"20260101", nullptr};  // a null bound counts as 0
    const char* maximum[2] = {"20261231", "235959"};
    int error = 0;
    ASSERT_EQ(QueryLog(&error, minimum, maximum), 0);
    EXPECT_EQ(m_logs, (std::vector<std::string>{"record 1", "record 2", "record 3"}));
    // The client also counts the records it delivered.
    EXPECT_EQ(m_client->m_logCount, 3);
    std::vector<std::string> req = m_server.Requests();
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(S::FieldOf(req[0], "type"), "1");
    EXPECT_EQ(S::FieldOf(req[0], "data_min"), "20260101");
    EXPECT_EQ(S::FieldOf(req[0], "data_max"), "20261231");
    EXPECT_EQ(S::FieldOf(req[0], "time_min"), "0");
    EXPECT_EQ(S::FieldOf(req[0], "time_max"), "235959");
}

TEST_F(MgmtClient, LogQueryReassemblesSplitAndJoinedFrames)
{
    // Every frame of the answer cut at every byte of the longest one.
    int longest = static_cast<int>(S::LogResponse(200, 3).size());
    // For each cut point, from 1 to one less than the longest frame, the server splits every frame
    // of the answer at that byte, with a 1 ms gap. The client must reassemble all three records
    // each time.
    for (int at = 1; at < longest; ++at) {
        S::Behaviour b;
        b.splitAt = at;
        b.gapMs = 1;
        Behave(b);
        m_logs.clear();
        int error = 0;
        ASSERT_EQ(QueryLog(&error), 0) << "split at " << at;
        EXPECT_EQ(m_logs.size(), 3u) << "split at " << at;
    }
    // The reverse case: several frames arrive in a single write and must be separated.
    S::Behaviour b;
    b.joined = true;
    Behave(b);
    m_logs.clear();
    int error = 0;
    ASSERT_EQ(QueryLog(&error), 0);
    EXPECT_EQ(m_logs.size(), 3u);
}

TEST_F(MgmtClient, LogQueryErrors)
{
    int error = 0;
    // A log result of 500 is reported as MF_ERR_LOG_RESULT, not as 500. A state response after a
    // log frame, or junk, gives MF_ERR_ANSWER.
    m_server.Script("log_request", {{S::LogResponse(500, 0)}});
    EXPECT_EQ(QueryLog(&error), -1);
    EXPECT_EQ(error, MF_ERR_LOG_RESULT);
    m_server.Script("log_request", {{S::LogResponse(200, 1), S::StateResponse(200, 1, 2, 3, 4, 5)}, 10});
    EXPECT_EQ(QueryLog(&error), -1);
    EXPECT_EQ(error, MF_ERR_ANSWER);
    m_server.Script("log_request", {{S::Frame("junk")}});
    EXPECT_EQ(QueryLog(&error), -1);
    EXPECT_EQ(error, MF_ERR_ANSWER);
    // Reset to 0 so the check shows that a hang-up writes no error code.
    error = 0;
    m_server.Script("log_request", {{S::LogResponse(200, 1)}, 0, true});
    EXPECT_EQ(QueryLog(&error), -1);  // the server hung up: no error code
    EXPECT_EQ(error, 0);
}

TEST_F(MgmtClient, SilentServerEndsLogQuery)
{
    // The server accepts the request but never answers. The query must end on its own time limit
    // with MF_ERR_ANSWER, between 18 and 40 seconds after it starts.
    S::Behaviour b;
    b.silent = true;
    Behave(b);
    int error = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(QueryLog(&error), -1);
    EXPECT_EQ(error, MF_ERR_ANSWER);
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 18);
    EXPECT_LE(seconds, 40);
}

// Runs a log query on another thread. A query still running after `limit`
// is ended by shutting its socket, and the test is failed for it.
int BoundedQueryLog(MF_CLIENT* client, int* error, std::chrono::seconds limit)
{
    // The lambda copies the client and error pointers, so it runs against the fixture's client.
    auto query = std::async(std::launch::async, [=] { return MF_ClientQueryLog(client, 1, nullptr, nullptr, error); });
    if (query.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "the log query did not return within " << limit.count() << " s";
        // Shutting the socket makes the blocked query return, so query.get() below cannot hang the
        // test run.
        shutdown(client->m_socket, SHUT_RDWR);
    }
    return query.get();
}

// A server that sends log frames for ever: the query ends once it has taken
// the most records a query takes, with error 80, after delivering them.
TEST_F(MgmtClient, EndlessLogStreamEndsAtTheRecordLimit)
{
    // Frames of 8 records with no gap, for ever. The query stops after exactly MF_MAX_LOG_RECORDS
    // delivered records.
    BehaveEndless(8, 0);
    int error = 0;
    EXPECT_EQ(BoundedQueryLog(m_client.get(), &error, std::chrono::seconds(60)), -1);
    EXPECT_EQ(error, MF_ERR_ANSWER);
    EXPECT_EQ(m_logs.size(), static_cast<size_t>(MF_MAX_LOG_RECORDS));
}

// A server that trickles log frames for ever, one a second: the overall limit
// of 60 s ends the query. Long: runs only in the long reliability run.
TEST_F(MgmtClient, TrickledLogStreamEndsAtTheOverallLimit)
{
    // Skipped unless SC_RELIABILITY_LONG is set in the environment.
    if (getenv("SC_RELIABILITY_LONG") == nullptr)
        GTEST_SKIP() << "long run only (SC_RELIABILITY_LONG=1)";
    // One record per frame, one frame every 1000 ms. The query must last at least 59 s and deliver
    // at least 50 records before the overall limit ends it.
    BehaveEndless(1, 1000);
    int error = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(BoundedQueryLog(m_client.get(), &error, std::chrono::seconds(90)), -1);
    EXPECT_EQ(error, MF_ERR_ANSWER);
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 59);
    EXPECT_GE(m_logs.size(), 50u);
}

TEST(MgmtClientInit, ConnectFailure)
{
    testing::internal::CaptureStdout();
    // FreePort returns a port on which nothing listens, so the connect fails, init gives null, and
    // a message goes to standard output.
    EXPECT_EQ(MF_ClientInit("127.0.0.1", testutil::FreePort()), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("QN: connect to server failed"), std::string::npos);
}

}  // namespace
