/*
 * Tests the concrete transmitter kinds over loopback: each kind's mode, the multicast kind
 * returning 0 from every call, UDP open and bind failure, whole-datagram send and receive,
 * filtering by sender address, and TCP connect, streaming receive and failure paths. Several tests
 * read members such as m_socket and m_destAddr directly to check the state a call leaves.
 * Descriptor 0 is tested as a valid socket.
 */
#include <errno.h>
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "TransportTestUtil.h"
#include "transport/McastTransmitter.h"
#include "transport/TcpTransmitter.h"
#include "transport/UdpTransmitter.h"

using transtest::Pattern;
using transtest::UdpSender;

namespace {

// inet_addr returns the address already in network byte order.
const unsigned int kLocalhost = inet_addr("127.0.0.1");

TEST(Transmitter, KindsAnswerTheirMode)
{
    CUdpTransmitter udp;
    CTcpTransmitter tcp;
    CMcastTransmitter mcast;
    EXPECT_EQ(TRANS_MODE_UDP, udp.GetTransMode());
    EXPECT_EQ(TRANS_MODE_TCP, tcp.GetTransMode());
    EXPECT_EQ(TRANS_MODE_MCAST, mcast.GetTransMode());
}

TEST(Transmitter, MulticastPlaceholderDoesNothing)
{
    CMcastTransmitter t;
    char buf[4] = {};
    EXPECT_EQ(0, t.Open(5000, kLocalhost));
    EXPECT_EQ(0, t.SendPacket(buf, 4));
    EXPECT_EQ(0, t.RecvPacket(buf, 4));
    EXPECT_EQ(0, t.Connect());
    EXPECT_EQ(0, t.Accept());
    EXPECT_EQ(0, t.Close());
    EXPECT_EQ(-1, t.GetHandle());  // no socket, never descriptor 0
}

TEST(UdpTransmitter, RemoteAddressZeroLeavesZeroDestination)
{
    CUdpTransmitter t;
    // Remote port 6000 with remote address 0: the destination keeps address 0 and stores the port
    // in network order.
    ASSERT_EQ(0, t.Open(testutil::FreePort(SOCK_DGRAM), nullptr, 6000, 0));
    EXPECT_EQ(0u, t.m_destAddr.sin_addr.s_addr);
    EXPECT_EQ(htons(6000), t.m_destAddr.sin_port);
    EXPECT_EQ(0u, t.m_remoteAddr);
    EXPECT_GE(t.GetHandle(), 0);
}

TEST(UdpTransmitter, FailedBindLeavesNoSocket)
{
    unsigned short port = testutil::FreePort(SOCK_DGRAM);
    CUdpTransmitter first;
    ASSERT_EQ(0, first.Open(port, nullptr, 0, 0));
    CUdpTransmitter second;
    // The first transmitter holds the port, so the second bind fails; the second closes its
    // socket, leaving -1, and a receive on it returns -1.
    EXPECT_EQ(-1, second.Open(port, nullptr, 0, 0));
    EXPECT_EQ(-1, second.m_socket.Get());
    EXPECT_EQ(-1, second.RecvPacket(nullptr, 0));
}

TEST(UdpTransmitter, SendAndReceiveOneDatagramWhole)
{
    unsigned short portA = testutil::FreePort(SOCK_DGRAM);
    unsigned short portB = testutil::FreePort(SOCK_DGRAM);
    CUdpTransmitter a, b;
    ASSERT_EQ(0, a.Open(portA, nullptr, portB, kLocalhost));
    ASSERT_EQ(0, b.Open(portB, nullptr, portA, kLocalhost));
    // 60000 bytes fits one IPv4 UDP datagram (at most 65507), and the 65536-byte buffer holds any
    // datagram, so a short count would mean truncation.
    std::vector<char> out = Pattern(60000, 1);
    ASSERT_EQ(60000, a.SendPacket(out.data(), static_cast<int>(out.size())));
    std::vector<char> in(65536);
    ASSERT_EQ(60000, b.RecvPacket(in.data(), static_cast<int>(in.size())));
    in.resize(60000);
    EXPECT_EQ(out, in);
}

// Datagrams from a sender other than the server are dropped; once only such
// datagrams are waiting the receive reports "try again".
TEST(UdpTransmitter, DropsDatagramsFromOtherSenders)
{
    unsigned short port = testutil::FreePort(SOCK_DGRAM);
    CUdpTransmitter t;
    ASSERT_EQ(0, t.Open(port, nullptr, 0, kLocalhost));
    UdpSender stranger(port, "127.0.0.2");
    UdpSender server(port, "127.0.0.1");
    ASSERT_TRUE(stranger.Send(Pattern(10, 1)));
    ASSERT_TRUE(server.Send(Pattern(20, 2)));
    ASSERT_TRUE(stranger.Send(Pattern(30, 3)));
    char buf[64];
    EXPECT_EQ(20, t.RecvPacket(buf, sizeof(buf)));
    // errno is cleared first so the EAGAIN check sees the receive's own error; EAGAIN shows the
    // socket does not block.
    errno = 0;
    EXPECT_EQ(-1, t.RecvPacket(buf, sizeof(buf)));
    EXPECT_EQ(EAGAIN, errno);
}

TEST(UdpTransmitter, WorksOnDescriptorZero)
{
    // Closing descriptor 0 makes the transmitter's socket take it, as the lowest free number.
    transtest::FreeStdin freeStdin;
    unsigned short port = testutil::FreePort(SOCK_DGRAM);
    {
        CUdpTransmitter t;
        ASSERT_EQ(0, t.Open(port, nullptr, 0, kLocalhost));
        ASSERT_EQ(0, t.GetHandle());
        UdpSender server(port);
        ASSERT_TRUE(server.Send(Pattern(12, 4)));
        char buf[32];
        EXPECT_EQ(12, t.RecvPacket(buf, sizeof(buf)));
        EXPECT_EQ(0, t.Close());
        EXPECT_EQ(-1, t.m_socket.Get());
    }
}

TEST(TcpTransmitter, OpenSucceedsWhenBindFailsAndSaysSo)
{
    transtest::TcpListener busy;
    CTcpTransmitter t;
    testing::internal::CaptureStdout();
    // The listener already holds the port, so bind fails, yet Open returns 0 and prints the bind
    // result and the SO_LINGER result.
    int rc = t.Open(busy.Port(), nullptr, 0, kLocalhost);
    // stdout is buffered; flushing before the capture ends gets the printed lines into it.
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, rc);
    EXPECT_NE(std::string::npos, out.find("kqv--------CTcpTransmitter bind return -1.\n")) << out;
    EXPECT_NE(std::string::npos, out.find("kqv--------CTcpTransmitter setsockopt SO_LINGER return 0.\n")) << out;
}

TEST(TcpTransmitter, NoSocketMeansMinusOne)
{
    CTcpTransmitter t;
    char buf[8] = {};
    EXPECT_EQ(-1, t.RecvPacket(buf, sizeof(buf)));
    EXPECT_EQ(-1, t.SendPacket(buf, sizeof(buf)));
    EXPECT_EQ(-1, t.Connect());
    ASSERT_EQ(0, t.Open(testutil::FreePort(), nullptr, 0, kLocalhost));
    // After Open with nothing accepted or connected there is still no data socket, so sends fail.
    EXPECT_EQ(-1, t.SendPacket(buf, sizeof(buf)));  // nothing accepted
}

TEST(TcpTransmitter, ConnectsAndReceivesTheStream)
{
    transtest::TcpListener server;
    CTcpTransmitter t;
    ASSERT_EQ(0, t.Open(testutil::FreePort(), nullptr, server.Port(), kLocalhost));
    ASSERT_EQ(0, t.Connect());
    int peer = server.Accept();
    ASSERT_GE(peer, 0);
    std::vector<char> out = Pattern(1000, 5);
    ASSERT_EQ(1000, send(peer, out.data(), out.size(), MSG_NOSIGNAL));
    std::vector<char> in;
    char buf[256];
    // TCP keeps no message boundaries and each read takes at most 256 bytes, so reads are gathered
    // until all 1000 bytes are in.
    while (in.size() < out.size()) {
        int n = t.RecvPacket(buf, sizeof(buf));
        ASSERT_GT(n, 0);
        in.insert(in.end(), buf, buf + n);
    }
    EXPECT_EQ(out, in);
    close(peer);
    // After the peer closes, a receive returns 0, the end-of-stream result of recv.
    EXPECT_EQ(0, t.RecvPacket(buf, sizeof(buf)));  // closed by the server
}

TEST(TcpTransmitter, ConnectWithoutListenerFails)
{
    CTcpTransmitter t;
    // Nothing listens on the second free port, so the connect is refused.
    ASSERT_EQ(0, t.Open(testutil::FreePort(), nullptr, testutil::FreePort(), kLocalhost));
    EXPECT_EQ(-1, t.Connect());
}

}  // namespace
