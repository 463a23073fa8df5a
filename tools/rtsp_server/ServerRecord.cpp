/*
 * Keeps the shared record behind one mutex and one condition variable. Connection threads call
 * Record and the Add members, while test threads call the readers and the Wait members. Record
 * counts the request's method, appends the request and picks its reply from the rules in one
 * locked step, so rule numbering matches the order of m_requests. Each change a Wait member waits
 * for, a request or media bytes, notifies all waiters, and each wait re-checks its condition under
 * the lock.
 */
#include "ServerRecord.h"

namespace testsrv {

using Lock = std::unique_lock<std::mutex>;

Reply ServerRecord::Record(Request request)
{
    Lock lock(m_mu);
    // The count is raised under the same lock as the push, so it equals the request's rank among
    // requests of its method and keeps CountLocked in step with NthLocked.
    int methodCount = ++m_methodCounts[request.method];
    m_requests.push_back(std::move(request));
    Reply reply = MatchLocked(m_requests.back(), methodCount);
    m_cv.notify_all();
    return reply;
}

Reply ServerRecord::MatchLocked(const Request& request, int methodCount)
{
    // The request is already appended, so number is its 1-based position among all requests.
    int number = static_cast<int>(m_requests.size());
    for (Rule& rule : m_rules) {
        // A count of 0 marks a retired rule; -1 is never decremented, so that rule never retires.
        if (rule.count == 0)
            continue;
        if (!rule.method.empty() && rule.method != request.method)
            continue;
        if (rule.request != 0 && rule.request != number)
            continue;
        // With a method set, from counts that method's requests, otherwise all requests: a rule
        // {"PLAY", 0, 2, 1} skips the first PLAY, answers the second, then retires.
        if ((rule.method.empty() ? number : methodCount) < rule.from)
            continue;
        if (rule.count > 0)
            --rule.count;
        return rule.reply;
    }
    return Reply();
}

void ServerRecord::AddRule(Rule rule)
{
    Lock lock(m_mu);
    m_rules.push_back(std::move(rule));
}

void ServerRecord::ClearRules()
{
    Lock lock(m_mu);
    m_rules.clear();
}

void ServerRecord::AddMedia(const char* data, std::size_t len)
{
    Lock lock(m_mu);
    ++m_mediaPackets;
    m_mediaBytes += len;
    // The counters take every byte, but at most keepMedia bytes are kept: with keepMedia 10, 8
    // bytes kept and len 5, room is 2, so two bytes are appended and m_mediaBytes grows by 5.
    std::size_t room = m_keepMedia > m_media.size() ? m_keepMedia - m_media.size() : 0;
    m_media.append(data, len < room ? len : room);
    m_cv.notify_all();
}

void ServerRecord::AddClientPort(unsigned short port)
{
    Lock lock(m_mu);
    m_clientPorts.push_back(port);
}

void ServerRecord::MediaConnectionAccepted()
{
    Lock lock(m_mu);
    ++m_mediaConnections;
    m_cv.notify_all();
}

void ServerRecord::ConnectionOpened()
{
    Lock lock(m_mu);
    ++m_openConnections;
}

void ServerRecord::ConnectionClosed()
{
    Lock lock(m_mu);
    --m_openConnections;
    m_cv.notify_all();
}

VideoParams ServerRecord::Video() const
{
    Lock lock(m_mu);
    return m_video;
}

void ServerRecord::SetVideo(const VideoParams& video)
{
    Lock lock(m_mu);
    m_video = video;
}

std::vector<Request> ServerRecord::Requests() const
{
    Lock lock(m_mu);
    return m_requests;
}

std::optional<Request> ServerRecord::WaitForRequest(std::size_t n, std::chrono::milliseconds timeout) const
{
    Lock lock(m_mu);
    // n of 0 returns nullopt without waiting; the predicate form re-checks after spurious wakeups
    // and yields false on time-out.
    if (n == 0 || !m_cv.wait_for(lock, timeout, [&] { return m_requests.size() >= n; }))
        return std::nullopt;
    return m_requests[n - 1];
}

std::optional<Request> ServerRecord::WaitForMethod(const std::string& method, int nth,
                                                   std::chrono::milliseconds timeout) const
{
    Lock lock(m_mu);
    if (nth < 1 || !m_cv.wait_for(lock, timeout, [&] { return CountLocked(method) >= nth; }))
        return std::nullopt;
    return NthLocked(method, nth);
}

int ServerRecord::CountLocked(const std::string& method) const
{
    auto it = m_methodCounts.find(method);
    return it == m_methodCounts.end() ? 0 : it->second;
}

std::optional<Request> ServerRecord::NthLocked(const std::string& method, int nth) const
{
    // Linear scan that counts nth down on each match; it finds the request whenever CountLocked
    // has reached nth.
    for (const Request& r : m_requests)
        if (r.method == method && --nth == 0)
            return r;
    return std::nullopt;
}

int ServerRecord::CountMethod(const std::string& method) const
{
    Lock lock(m_mu);
    return CountLocked(method);
}

void ServerRecord::AddMalformed(const std::string& bytes)
{
    Lock lock(m_mu);
    m_malformed.push_back(bytes);
    m_cv.notify_all();
}

std::vector<std::string> ServerRecord::Malformed() const
{
    Lock lock(m_mu);
    return m_malformed;
}

std::uint64_t ServerRecord::MediaPackets() const
{
    Lock lock(m_mu);
    return m_mediaPackets;
}

std::uint64_t ServerRecord::MediaBytes() const
{
    Lock lock(m_mu);
    return m_mediaBytes;
}

std::string ServerRecord::SentMedia() const
{
    Lock lock(m_mu);
    return m_media;
}

bool ServerRecord::WaitForMediaBytes(std::uint64_t bytes, std::chrono::milliseconds timeout) const
{
    Lock lock(m_mu);
    return m_cv.wait_for(lock, timeout, [&] { return m_mediaBytes >= bytes; });
}

std::vector<unsigned short> ServerRecord::ClientPorts() const
{
    Lock lock(m_mu);
    return m_clientPorts;
}

int ServerRecord::OpenConnections() const
{
    Lock lock(m_mu);
    return m_openConnections;
}

int ServerRecord::MediaConnections() const
{
    Lock lock(m_mu);
    return m_mediaConnections;
}

}  // namespace testsrv
