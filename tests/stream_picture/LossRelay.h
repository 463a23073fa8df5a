// A relay on 127.0.0.1 between a standard RTSP server and a player that
// loses RTP packets on the way. The player's RTSP connection goes through
// it; the client ports of each SETUP are replaced by a UDP port pair of the
// relay (and back in the answer), so the media the server sends reaches the
// player through the relay, which drops a fixed pseudo-random one in N of
// the RTP packets: the same ones, in arrival order, on every run. RTCP
// passes whole; media interleaved on the RTSP connection passes whole.
#ifndef SC_TEST_LOSS_RELAY_H
#define SC_TEST_LOSS_RELAY_H

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "UniqueFd.h"

class LossRelay {
public:
    // Relays to the server on 127.0.0.1:`serverPort`, dropping one in `dropOneIn`.
    LossRelay(unsigned short serverPort, unsigned dropOneIn, unsigned seed = 1);
    ~LossRelay();
    LossRelay(const LossRelay&) = delete;
    LossRelay& operator=(const LossRelay&) = delete;

    // Listens and starts relaying; false when the listening socket fails.
    bool Start();
    void Stop();

    // "rtsp://127.0.0.1:<relay port><path>".
    std::string Url(const std::string& path) const;
    unsigned long Forwarded() const { return m_forwarded.load(); }
    unsigned long Dropped() const { return m_dropped.load(); }

private:
    struct Connection;
    struct MediaPair;

    void Run();
    void Accept();
    // Moves whole messages from one side's buffer to the other side.
    bool Pump(Connection& c, bool fromPlayer);
    std::string RewriteRequest(std::string message);
    std::string RewriteAnswer(std::string message);
    // A relay pair for the player's RTP port; 0 when none could be bound.
    unsigned short OpenPair(unsigned short playerRtp);
    void RelayDatagram(int fd, unsigned short to, bool rtp);
    bool Send(int fd, const std::string& data) const;

    const unsigned short m_serverPort;
    const unsigned m_dropOneIn;
    std::minstd_rand m_random;
    testsrv::UniqueFd m_listen;
    unsigned short m_port = 0;
    testsrv::UniqueFd m_wake;  // ends the relay thread
    std::thread m_thread;
    std::vector<std::unique_ptr<Connection>> m_connections;  // the relay thread's own
    std::vector<std::unique_ptr<MediaPair>> m_pairs;         // likewise
    std::atomic<unsigned long> m_forwarded{0};
    std::atomic<unsigned long> m_dropped{0};
};

#endif
