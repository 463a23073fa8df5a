/*
 * Tests the low-level management helpers: frame heads and lengths, IPv4 address building, sending
 * and receiving over a local socket pair, the layout GenerateLog writes into a LOG_st, the date
 * and time from GetLogTime, and the named semaphore wrappers. Each test stands alone. The
 * semaphore test removes its shared name before and after running, so a leftover from an earlier
 * run cannot change its counts.
 */
#include <gtest/gtest.h>

#include <semaphore.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "mgmt/BinaryCom.h"
#include "StreamClient.h"

namespace {

TEST(BinaryCom, PackHeadAndAddress)
{
    char buf[8] = {};
    // A head needs 4 bytes, so a 3-byte buffer or a null buffer gives null. A good call returns
    // the position just past the head.
    EXPECT_EQ(PackHead(buf, 3, 1), nullptr);
    EXPECT_EQ(PackHead(nullptr, 8, 1), nullptr);
    ASSERT_EQ(PackHead(buf, 4, 2), buf + 4);
    // The head is '$', the type byte, then two length bytes left at zero until SetFrameLength
    // writes them.
    EXPECT_EQ(std::string(buf, 4), std::string("$\x02\0\0", 4));
    SetFrameLength(buf, 0x1234);
    EXPECT_EQ(FrameLength(buf), 0x1234);

    sockaddr_in a{};
    EXPECT_EQ(MakeAddrByString(AF_INET6, 1, "127.0.0.1", &a), -1);
    EXPECT_EQ(MakeAddrByString(AF_INET, 1, "127.0.0.1", nullptr), -1);
    ASSERT_EQ(MakeAddrByString(AF_INET, 554, "10.1.2.3", &a), 0);
    EXPECT_EQ(a.sin_port, htons(554));
    EXPECT_EQ(a.sin_addr.s_addr, htonl(0x0a010203));
}

// Owns both ends of a local stream socket pair and closes any end still open. A test that closes
// an end itself sets it to -1 so it is not closed twice.
struct SocketPair {
    SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
    ~SocketPair()
    {
        for (int f : fd)
            if (f >= 0)
                close(f);
    }
    int fd[2] = {-1, -1};
};

TEST(BinaryCom, SendAndReceive)
{
    SocketPair p;
    char in[16];
    // A bad descriptor, a null buffer or a zero-length receive each give -1 before any I/O.
    EXPECT_EQ(DoSend(-1, "x", 1), -1);
    EXPECT_EQ(DoSend(p.fd[0], nullptr, 1), -1);
    EXPECT_EQ(DoRecv(p.fd[1], in, 0), -1);
    EXPECT_EQ(DoSend(p.fd[0], "hello", 5), 5);
    EXPECT_EQ(DoRecv(p.fd[1], in, sizeof in), 5);
    EXPECT_EQ(memcmp(in, "hello", 5), 0);
    // Once the peer end is closed, a receive finds end of stream and returns -1, and a send to it
    // returns -1 rather than ending the process.
    close(p.fd[0]);
    p.fd[0] = -1;
    EXPECT_EQ(DoRecv(p.fd[1], in, sizeof in), -1);  // peer closed
    EXPECT_EQ(DoSend(p.fd[1], "x", 1), -1);         // no SIGPIPE either
}

TEST(BinaryCom, PartialSendIsDataLost)
{
    SocketPair p;
    // A 4096-byte send buffer with a 4 MiB message and a peer that never reads means the write
    // cannot finish. DoSend is expected to return -1 and print the "data lost" assert line on
    // standard error.
    int small = 4096;
    setsockopt(p.fd[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::vector<char> big(4 << 20, 'x');
    testing::internal::CaptureStderr();
    EXPECT_EQ(DoSend(p.fd[0], big.data(), static_cast<int>(big.size())), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ASSERT DEBUG:QN:data lost on kavelo_DoSend\n,FILE: src/client/BinaryCom,LINE:72"), std::string::npos);
}

TEST(MgmtLog, GenerateLogLayout)
{
    LOG_st log;
    // For id 0x0102 and a 5-byte text: bytes 0 and 1 hold the id high byte first, and bytes 2 and
    // 3 hold the total length, 26 header bytes plus 5, which is 31. An 8-character date starts at
    // 4, a 6-character time at 16, the text at 26, and a terminating zero follows at 31.
    ASSERT_EQ(GenerateLog(&log, 0x0102, "hello", 5), 0);
    const unsigned char* p = log.data;
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ((p[2] << 8) | p[3], 31);
    EXPECT_EQ(strlen(reinterpret_cast<const char*>(p + 4)), 8u);
    EXPECT_EQ(strlen(reinterpret_cast<const char*>(p + 16)), 6u);
    EXPECT_EQ(memcmp(p + 26, "hello", 5), 0);
    EXPECT_EQ(p[31], 0);

    std::string text(1001, 'a');
    testing::internal::CaptureStdout();
    // A 1001-byte text is refused with a message on standard output. At this layout, 230 bytes is
    // the longest text that fits, and a negative length or a null record is refused.
    EXPECT_EQ(GenerateLog(&log, 1, text.c_str(), 1001), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("QN: input param is null"), std::string::npos);
    EXPECT_EQ(GenerateLog(&log, 1, text.c_str(), 231), -1);  // would not fit a LOG_st
    EXPECT_EQ(GenerateLog(&log, 1, text.c_str(), 230), 0);
    EXPECT_EQ(GenerateLog(&log, 1, text.c_str(), -1), -1);
    EXPECT_EQ(GenerateLog(nullptr, 1, "x", 1), -1);
}

TEST(MgmtLog, GetLogTimeMatchesLocalTime)
{
    char date[12], tm[10];
    // An 11-byte date buffer or a null time buffer is refused. The reference date is taken just
    // before the call and formatted with strftime's zero-padded "%Y%m%d".
    EXPECT_EQ(GetLogTime(date, 11, tm, 10), -1);
    EXPECT_EQ(GetLogTime(date, 12, nullptr, 10), -1);
    time_t before = time(nullptr);
    ASSERT_EQ(GetLogTime(date, sizeof date, tm, sizeof tm), 0);
    struct tm local;
    localtime_r(&before, &local);
    char want[16];
    strftime(want, sizeof want, "%Y%m%d", &local);  // month and day with a leading zero
    EXPECT_STREQ(date, want);
    EXPECT_EQ(strlen(tm), 6u);
}

TEST(MgmtSemaphore, SecondInitResetsTheSharedCount)
{
    sem_t* a = nullptr;
    sem_t* b = nullptr;
    // Removes any leftover "sem_0" so the first init really creates the semaphore, with count 3.
    EXPECT_EQ(SEM_INIT(nullptr, 1), -1);
    sem_unlink("sem_0");
    ASSERT_EQ(SEM_INIT(&a, 3), 0);
    // Created for its owner only, not for every local user.
    struct stat st;
    // On Linux the named semaphore appears under /dev/shm. Its mode must give no group or other
    // permissions.
    ASSERT_EQ(stat("/dev/shm/sem.sem_0", &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    // A second init of the same name resets the shared count to 1, which both handles see: one
    // wait on `a` takes it, so a try-wait on `b` fails until `b` posts.
    ASSERT_EQ(SEM_INIT(&b, 1), 0);
    int value = -1;
    sem_getvalue(a, &value);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(SEM_WAIT(a), 0);
    EXPECT_EQ(sem_trywait(b), -1);  // same semaphore, now empty
    EXPECT_EQ(SEM_POST(b), 0);
    EXPECT_EQ(SEM_WAIT(a), 0);
    EXPECT_EQ(SEM_DESTROY(a), 0);
    EXPECT_EQ(SEM_DESTROY(b), 0);
    sem_unlink("sem_0");
    EXPECT_EQ(MF_ClientConfigInfo(), 0);
}

}  // namespace
