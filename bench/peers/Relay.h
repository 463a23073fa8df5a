// Carries an interleaved RTSP stream onto a plain TCP connection, the way the
// dialect's media connection carries its stream: a listener on 127.0.0.1
// accepts one connection and gets every byte read from the RTSP connection.
#ifndef SC_BENCH_RELAY_H
#define SC_BENCH_RELAY_H

#include <atomic>
#include <string>
#include <thread>

class Relay {
public:
    Relay();
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    unsigned short Port() const { return m_port; }
    // Takes the RTSP connection (not owned) and the bytes already read from it,
    // and relays in a thread once a peer has connected.
    bool Start(int source, const std::string& first);

private:
    void Run(int source, std::string first);

    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    unsigned short m_port = 0;
    std::thread m_thread;
};

#endif
