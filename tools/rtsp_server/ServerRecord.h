// What the server has seen and sent, shared by its threads: the requests, the
// scripted rules, the media written, the client ports, the connection counts
// and the video parameters. One mutex guards everything here; it is held only
// inside these members, which call nothing outside the class.
#ifndef TESTSRV_SERVER_RECORD_H
#define TESTSRV_SERVER_RECORD_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RtspTestServer.h"

namespace testsrv {

struct VideoParams {
    int bri = 0, con = 0, sat = 0, hue = 0;
};

class ServerRecord {
public:
    ServerRecord(std::size_t keepMedia, VideoParams video) : m_keepMedia(keepMedia), m_video(video) {}

    // Records a request and returns the reply the rules choose for it.
    Reply Record(Request request);
    void AddRule(Rule rule);
    void ClearRules();

    void AddMalformed(const std::string& bytes);
    void AddMedia(const char* data, std::size_t len);
    void AddClientPort(unsigned short port);
    void MediaConnectionAccepted();
    void ConnectionOpened();
    void ConnectionClosed();
    VideoParams Video() const;
    void SetVideo(const VideoParams& video);

    std::vector<Request> Requests() const;
    std::optional<Request> WaitForRequest(std::size_t n, std::chrono::milliseconds timeout) const;
    std::optional<Request> WaitForMethod(const std::string& method, int nth, std::chrono::milliseconds timeout) const;
    int CountMethod(const std::string& method) const;
    std::vector<std::string> Malformed() const;
    std::uint64_t MediaPackets() const;
    std::uint64_t MediaBytes() const;
    std::string SentMedia() const;
    bool WaitForMediaBytes(std::uint64_t bytes, std::chrono::milliseconds timeout) const;
    std::vector<unsigned short> ClientPorts() const;
    int OpenConnections() const;
    int MediaConnections() const;

private:
    int CountLocked(const std::string& method) const;
    std::optional<Request> NthLocked(const std::string& method, int nth) const;
    Reply MatchLocked(const Request& request, int methodCount);

    mutable std::mutex m_mu;
    mutable std::condition_variable m_cv;
    std::vector<Request> m_requests;
    std::map<std::string, int> m_methodCounts;
    std::vector<std::string> m_malformed;
    std::vector<Rule> m_rules;
    std::size_t m_keepMedia;
    std::string m_media;
    std::uint64_t m_mediaPackets = 0;
    std::uint64_t m_mediaBytes = 0;
    std::vector<unsigned short> m_clientPorts;
    int m_openConnections = 0;
    int m_mediaConnections = 0;
    VideoParams m_video;
};

}  // namespace testsrv

#endif
