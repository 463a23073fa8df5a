// A minimal standard RTSP client for the benchmarks: DESCRIBE, SETUP of the
// first stream (UDP to a given port, or interleaved on the connection) and
// PLAY against a server on 127.0.0.1. The connection stays open while the
// object lives, which keeps the session.
#ifndef SC_BENCH_RTSP_PULL_H
#define SC_BENCH_RTSP_PULL_H

#include <string>

class RtspPull {
public:
    RtspPull() = default;
    ~RtspPull();
    RtspPull(const RtspPull&) = delete;
    RtspPull& operator=(const RtspPull&) = delete;

    // "rtsp://127.0.0.1:PORT/PATH"; each returns false with Error() set.
    bool PlayUdp(const std::string& url, unsigned short clientPort);
    bool PlayInterleaved(const std::string& url);

    // The control connection (after PlayInterleaved it carries the media).
    int Fd() const { return m_fd; }
    // Bytes read past the PLAY answer: the first media of an interleaved stream.
    const std::string& Leftover() const { return m_leftover; }
    const std::string& Error() const { return m_error; }

private:
    bool Connect(const std::string& url);
    bool Setup(const std::string& transport);
    bool Exchange(const std::string& method, const std::string& uri, const std::string& headers, std::string* answer);
    bool ReadAnswer(std::string* answer);
    bool Fail(const std::string& why);

    int m_fd = -1;
    int m_cseq = 0;
    std::string m_url;
    std::string m_session;
    std::string m_leftover;
    std::string m_early;  // interleaved frames read before an answer
    std::string m_error;
};

#endif
