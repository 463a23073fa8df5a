/*
 * Tests CTcpTransmitter in its server role, where Accept takes one loopback peer and later sends
 * and receives go over that accepted connection. Because the transmitter listens only inside
 * Accept, a helper thread keeps connecting until it succeeds while the test thread blocks in
 * Accept.
 */
#include <gtest/gtest.h>

#include <thread>

#include "TestUtil.h"
#include "TransportTestUtil.h"
#include "transport/TcpTransmitter.h"

namespace {

// The transmitter listens only inside Accept: retry until it does.
int ConnectWhenListening(unsigned short port)
{
    int fd = -1;
    // A fresh socket each try, since a failed connect leaves its socket unusable for another
    // attempt; fd is -1 if the last try failed.
    testutil::WaitUntil([&] {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to = transtest::Loopback("127.0.0.1", port);
        if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0)
            return true;
        close(fd);
        fd = -1;
        return false;
    });
    return fd;
}

// Opens the transmitter on a free port and accepts a loopback peer; the
// peer's descriptor, or -1.
int AcceptPeer(CTcpTransmitter& t)
{
    unsigned short port = testutil::FreePort();
    if (t.Open(port, nullptr, 0, 0) != 0)
        return -1;
    int peer = -1;
    // Accept blocks on this thread, so the peer connects from another; the join comes before peer
    // is read, as the client thread writes it.
    std::thread client([&] { peer = ConnectWhenListening(port); });
    int rc = t.Accept();
    client.join();
    // A connected peer is of no use if Accept failed, so it is closed and -1 returned.
    if (rc != 0 && peer >= 0) {
        close(peer);
        peer = -1;
    }
    return peer;
}

TEST(TcpTransmitterAccept, TakesAPeerAndTalksOnItsConnection)
{
    CTcpTransmitter t;
    int peer = AcceptPeer(t);
    ASSERT_GE(peer, 0);
    // m_dataSocket is the accepted connection, kept apart from the listening m_socket; Close
    // resets both to -1.
    ASSERT_GE(t.m_dataSocket.Get(), 0);
    char out[5] = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(5, t.SendPacket(out, 5));
    char in[8];
    EXPECT_EQ(5, recv(peer, in, sizeof(in), 0));
    EXPECT_EQ(3, send(peer, "abc", 3, MSG_NOSIGNAL));
    EXPECT_EQ(3, t.RecvPacket(in, sizeof(in)));
    close(peer);
    EXPECT_EQ(0, t.Close());
    EXPECT_EQ(-1, t.m_dataSocket.Get());
    EXPECT_EQ(-1, t.m_socket.Get());
}

TEST(TcpTransmitterAccept, GivesUpWithoutAPeer)
{
    CTcpTransmitter t;
    ASSERT_EQ(0, t.Open(testutil::FreePort(), nullptr, 0, 0));
    EXPECT_EQ(-1, t.Accept());
    EXPECT_EQ(-1, t.m_dataSocket.Get());
}

// A send to a peer that has gone returns -1 instead of raising SIGPIPE.
TEST(TcpTransmitterAccept, SendToAClosedPeerDoesNotRaiseSigpipe)
{
    CTcpTransmitter t;
    int peer = AcceptPeer(t);
    ASSERT_GE(peer, 0);
    // Linger on with a zero timeout makes close send a reset instead of a normal shutdown.
    linger hard{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    close(peer);  // reset
    std::vector<char> block(4096, 'x');
    int last = 0;
    // Early sends may still succeed before the reset arrives, so up to 50 blocks of 4096 bytes are
    // tried until one returns -1; a raised SIGPIPE would end the test process instead.
    for (int i = 0; i < 50 && last >= 0; ++i)
        last = t.SendPacket(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(-1, last);
}

}  // namespace
