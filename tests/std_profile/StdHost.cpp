#include "StdHost.h"

StdHost& StdHost::Get()
{
    // Never destroyed: receive threads of ended players may still call in.
    static StdHost* host = new StdHost;
    return *host;
}

void StdHost::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
    m_header.clear();
    m_packets = 0;
    m_streams.clear();
    m_byType.clear();
    m_failures.clear();
}

void StdHost::Event(const std::string& e)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(e);
    m_cond.notify_all();
}

int StdHost::OnOpenResult(int result)
{
    Event("open:" + std::to_string(result));
    return 0;
}

int StdHost::OnDisconnected()
{
    Event("lost");
    return 0;
}

int StdHost::OnData(int, int, int type, char* data, int length)
{
    StdHost& host = Get();
    if (type == 0) {
        std::lock_guard<std::mutex> lock(host.m_mutex);
        host.m_header.assign(data, static_cast<size_t>(length));
    } else {
        host.Packet(reinterpret_cast<const unsigned char*>(data), length);
    }
    return 0;
}

void StdHost::Packet(const unsigned char* p, int length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_packets;
    if (length < 12 || (p[0] & 0xC0) != 0x80)
        return;
    const uint32_t ssrc = static_cast<uint32_t>(p[8]) << 24 | p[9] << 16 | p[10] << 8 | p[11];
    const uint16_t seq = static_cast<uint16_t>(p[2] << 8 | p[3]);
    ++m_byType[p[1] & 0x7f];
    stream& s = m_streams[ssrc];
    if (s.packets > 0)
        s.gaps += static_cast<uint16_t>(seq - s.last - 1);
    s.last = seq;
    ++s.packets;
    m_cond.notify_all();
}

int StdHost::OnMsg(int, int message, int param, int)
{
    Get().Event("msg:" + std::to_string(message) + ":" + std::to_string(param));
    return 0;
}

void StdHost::OnLog(int level, const char* line, void*)
{
    if (level != STREAMCLIENT_LOG_ERROR)
        return;
    StdHost& host = Get();
    std::lock_guard<std::mutex> lock(host.m_mutex);
    host.m_failures.push_back(line);
}

std::vector<std::string> StdHost::Events()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

std::string StdHost::Header()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_header;
}

uint64_t StdHost::Packets()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_packets;
}

uint64_t StdHost::Packets(int pt)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_byType[pt];
}

uint64_t StdHost::Gaps()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    uint64_t gaps = 0;
    for (const auto& s : m_streams)
        gaps += s.second.gaps;
    return gaps;
}

int StdHost::SessionLost()
{
    int lost = 0;
    for (const std::string& e : Events())
        lost += e == "lost" || e == "msg:14:0";
    return lost;
}

std::vector<std::string> StdHost::FailureLines()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failures;
}

bool StdHost::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        lock.unlock();
        if (done())
            return true;
        lock.lock();
        if (m_cond.wait_until(lock, std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(100))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= end) {
            lock.unlock();
            return done();
        }
    }
}
