// Descriptors a select()-based or "fd > 0" check would get wrong: a host that
// already holds more than 1023 descriptors, and a host whose descriptor 0 is
// closed so that the library's first socket gets it. Both transports open,
// play and stop, a download completes, and the management client queries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "LivePlay.h"
#include "MgmtTestServer.h"
#include "RtspTestFixture.h"
#include "StreamClient.h"
#include "TransportTestUtil.h"

namespace {

class DescriptorTest : public rtsptest::RtspTest {
protected:
    // Plays a live stream over each transport, then queries the management
    // server.
    void PlayBothAndQuery()
    {
        for (int linkMode : {0, 1}) {
            SCOPED_TRACE(linkMode);
            int h = reliability::PlayLive(&m_sink, Url(), linkMode);
            ASSERT_GE(h, 0);
            m_zeroIsSocket = m_zeroIsSocket || IsSocket(0);
            EXPECT_EQ(StreamClient_Stop(h), 0);
        }
        CMgmtTestServer mgmt;
        ASSERT_TRUE(mgmt.Start());
        MF_CLIENT* client = MF_ClientInit("127.0.0.1", mgmt.Port());
        ASSERT_NE(client, nullptr);
        unsigned int clients = 0;
        int error = 0;
        EXPECT_EQ(MF_StateQuery(client, &clients, nullptr, nullptr, nullptr, nullptr, &error), 0);
        EXPECT_EQ(clients, 1u);
        MF_ClientDestroy(client);
        mgmt.Stop();
    }
    static bool IsSocket(int fd)
    {
        char target[64] = {};
        ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
        return n > 0 && std::string(target).compare(0, 7, "socket:") == 0;
    }
    bool m_zeroIsSocket = false;
};

TEST_F(DescriptorTest, AboveTheSelectLimit)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max < 1300)
        GTEST_SKIP() << "the descriptor limit is below 1300";
    rlimit raised = limit;
    raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    std::vector<int> held;
    while (held.empty() || held.back() < 1100)
        held.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_GE(held.back(), 1100);
    testsrv::Config config;
    config.packetCount = 0;
    StartServer(config);
    PlayBothAndQuery();
    m_server.reset();
    for (int fd : held)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &limit);
}

TEST_F(DescriptorTest, DescriptorZeroClosed)
{
    testsrv::Config config;
    config.packetCount = 0;
    StartServer(config);
    transtest::FreeStdin freeStdin;
    PlayBothAndQuery();
    EXPECT_TRUE(m_zeroIsSocket);  // the library's own socket had descriptor 0
    m_server.reset();
}

}  // namespace
