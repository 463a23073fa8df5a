// Receive buffers of the media sockets: the size a session asks for, the
// transmitters' SetBufferSize, the environment setting, and the fallback to
// the system's limit with its one line.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <stdlib.h>
#include <sys/syscall.h>

#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Log.h"
#include "TestUtil.h"
#include "transport/RtpSession.h"
#include "net/SocketUtil.h"
#include "transport/TcpTransmitter.h"
#include "transport/Transmitter.h"
#include "transport/UdpTransmitter.h"

namespace {

const unsigned int kLocalhost = inet_addr("127.0.0.1");
const int kDefaultSize = 4 << 20;
const char kLimitLine[] = "limited to";

// The library's lines while it lives, with their levels.
class LineRecorder {
public:
    LineRecorder() { CLog::SetSink(Record, this); }
    ~LineRecorder()
    {
        CLog::SetSink(nullptr, nullptr);
        CLog::SetLevel(CLog::kAll);
    }
    int Count(const std::string& needle)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        int n = 0;
        for (const std::string& line : m_lines)
            n += line.find(needle) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    static void Record(int level, const char* line, void* self)
    {
        LineRecorder* r = static_cast<LineRecorder*>(self);
        std::lock_guard<std::mutex> guard(r->m_lock);
        r->m_lines.push_back(std::to_string(level) + " " + line);
    }
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

int SystemLimit()
{
    std::ifstream in("/proc/sys/net/core/rmem_max");
    int limit = 0;
    in >> limit;
    return limit;
}

// Sets an environment variable for the scope of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) { setenv(name, value, 1); }
    ~ScopedEnv() { unsetenv(m_name); }

private:
    const char* m_name;
};

// Opens a session of `mode` as the transport wrapper does; for TCP against a
// listener on 127.0.0.1 (the buffer is sized before the connection).
struct OpenSession {
    explicit OpenSession(trans_mode mode) : session(mode)
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = kLocalhost;
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(listener, 1);
        socklen_t len = sizeof(a);
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        opened = session.Open(testutil::FreePort(mode == TRANS_MODE_TCP ? SOCK_STREAM : SOCK_DGRAM), nullptr,
                              ntohs(a.sin_port), kLocalhost) == 0;
        if (opened && mode == TRANS_MODE_TCP)
            opened = session.m_transmitter->Connect() == 0;
    }
    ~OpenSession() { close(listener); }
    int Handle() { return session.m_transmitter->GetHandle(); }

    CRtpSession session;
    int listener;
    bool opened;
};

// Each media socket gets the 4 MiB asked for; where the system's limit is
// lower (not running as root) it gets the limit and one line says so.
TEST(ReceiveBuffer, MediaSocketsGetTheRequestedSizeOrTheLimitWithALine)
{
    LineRecorder lines;
    CLog::SetLevel(CLog::kInfo);
    for (trans_mode mode : {TRANS_MODE_UDP, TRANS_MODE_TCP}) {
        SCOPED_TRACE(mode);
        OpenSession s(mode);
        ASSERT_TRUE(s.opened);
        int obtained = sockutil::ReceiveBufferSize(s.Handle());
        if (obtained == kDefaultSize)
            continue;
        EXPECT_EQ(SystemLimit(), obtained);
        EXPECT_LT(SystemLimit(), kDefaultSize);
    }
    EXPECT_EQ(sockutil::ReceiveBufferSize(-1), -1);
    bool limited = SystemLimit() < kDefaultSize && geteuid() != 0;
    EXPECT_EQ(limited ? 1 : 0, lines.Count(kLimitLine));
}

// SetBufferSize sizes both buffers of either kind; 0 leaves a buffer as it
// is; without a socket it fails.
TEST(ReceiveBuffer, SetBufferSizeDoesWhatItSays)
{
    const int recvSize = 256 << 10;
    const int sendSize = 48 << 10;
    CUdpTransmitter udp;
    CTcpTransmitter tcp;
    EXPECT_EQ(-1, udp.SetBufferSize(sendSize, recvSize));
    EXPECT_EQ(-1, tcp.SetBufferSize(sendSize, recvSize));
    ASSERT_EQ(0, udp.Open(testutil::FreePort(SOCK_DGRAM), nullptr, 0, kLocalhost));
    ASSERT_EQ(0, tcp.Open(testutil::FreePort(), nullptr, 0, kLocalhost));
    for (CTransmitter* t : {static_cast<CTransmitter*>(&udp), static_cast<CTransmitter*>(&tcp)}) {
        SCOPED_TRACE(t->GetTransMode());
        int fd = t->GetHandle();
        int rc = t == &udp ? udp.SetBufferSize(sendSize, recvSize) : tcp.SetBufferSize(sendSize, recvSize);
        EXPECT_EQ(0, rc);
        int sendNow = 0;
        socklen_t len = sizeof(sendNow);
        ASSERT_EQ(0, getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendNow, &len));
        EXPECT_EQ(sendSize * 2, sendNow);  // the kernel reports twice the usable size
        EXPECT_EQ(recvSize, sockutil::ReceiveBufferSize(fd));
        rc = t == &udp ? udp.SetBufferSize(0, 0) : tcp.SetBufferSize(0, 0);
        EXPECT_EQ(0, rc);
        EXPECT_EQ(recvSize, sockutil::ReceiveBufferSize(fd));
    }
}

// The size every session asks for: set by the host, else from the
// environment, else 4 MiB; bounded to 4 KiB..64 MiB.
TEST(ReceiveBuffer, SizeFromTheHostOrTheEnvironment)
{
    const struct {
        const char* env;
        int expected;
    } cases[] = {
        {nullptr, kDefaultSize}, {"1048576", 1 << 20}, {"512K", 512 << 10}, {"2m", 2 << 20},
        {"100", 4 << 10},        {"1024M", 64 << 20},  {"0", kDefaultSize}, {"-5", kDefaultSize},
        {"4G", kDefaultSize},    {"big", kDefaultSize}, {"", kDefaultSize},  {"1M ", kDefaultSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "(unset)");
        ScopedEnv env("STREAMCLIENT_RCVBUF", c.env ? c.env : "");
        if (c.env == nullptr)
            unsetenv("STREAMCLIENT_RCVBUF");
        EXPECT_EQ(c.expected, CSession::RecvBufferSize());
    }
    ScopedEnv env("STREAMCLIENT_RCVBUF", "1M");
    CSession::SetRecvBufferSize(768 << 10);
    EXPECT_EQ(768 << 10, CSession::RecvBufferSize());
    OpenSession s(TRANS_MODE_UDP);
    ASSERT_TRUE(s.opened);
    EXPECT_EQ(768 << 10, sockutil::ReceiveBufferSize(s.Handle()));
    CSession::SetRecvBufferSize(0);
    EXPECT_EQ(1 << 20, CSession::RecvBufferSize());
}

// Without the right to pass over the system's limit (dropped on this thread
// only) a larger request gets the limit; one line says so for the process,
// and the debug line reports each size obtained.
TEST(ReceiveBuffer, AboveTheSystemLimitFallsBackAndSaysSoOnce)
{
    const int limit = SystemLimit();
    if (limit <= 0 || limit > (16 << 20))
        GTEST_SKIP() << "net.core.rmem_max " << limit << " leaves no room above it";
    LineRecorder lines;
    {
        ScopedEnv debug("STREAMCLIENT_LOG", "debug");  // the one way to the debug level
        CLog::ReadEnvironment();
    }
    int obtained[2] = {0, 0};
    std::thread unprivileged([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2] = {};
        if (syscall(SYS_capget, &header, caps) == 0) {
            caps[CAP_NET_ADMIN / 32].effective &= ~(1u << (CAP_NET_ADMIN % 32));
            syscall(SYS_capset, &header, caps);
        }
        for (int& size : obtained) {
            CUdpTransmitter t;
            if (t.Open(testutil::FreePort(SOCK_DGRAM), nullptr, 0, kLocalhost) == 0 &&
                t.SetBufferSize(0, limit * 2) == 0)
                size = sockutil::ReceiveBufferSize(t.GetHandle());
        }
    });
    unprivileged.join();
    EXPECT_EQ(limit, obtained[0]);
    EXPECT_EQ(limit, obtained[1]);
    EXPECT_EQ(1, lines.Count(kLimitLine));
    EXPECT_EQ(1, lines.Count("2 kqv--------socket receive buffer of " + std::to_string(limit * 2) + " bytes limited to " +
                             std::to_string(limit)));
    EXPECT_EQ(2, lines.Count("4 kqv--------socket receive buffer " + std::to_string(limit) + " bytes"));
}

}  // namespace
