// A bare RTSP client for the standard server's tests: requests written by
// hand on a loopback connection, answers and interleaved frames read back
// through the library's interleaved reader.
#ifndef SC_TEST_RAW_RTSP_CLIENT_H
#define SC_TEST_RAW_RTSP_CLIENT_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtspmsg/InterleavedReader.h"
#include "rtspmsg/RtspAuth.h"
#include "rtspmsg/RtspMsg.h"

class RawRtspClient {
public:
    RawRtspClient() = default;
    ~RawRtspClient();
    RawRtspClient(const RawRtspClient&) = delete;
    RawRtspClient& operator=(const RawRtspClient&) = delete;

    bool Connect(int port);

    // Sends one request with the next CSeq, the session once known, an
    // "Authorization" from `auth` when set, and `headers` (whole lines);
    // returns the answer, or null when none comes within the time.
    std::unique_ptr<CRtspMsg> Request(const std::string& method, const std::string& url,
                                      const std::string& headers = std::string());

    // Reads until `count` frames have arrived on `channel` (frames of other
    // channels are kept too); false on time-out, close or malformed input.
    bool ReadFrames(uint8_t channel, size_t count);

    static int Status(const CRtspMsg* msg);

    CRtspAuth* auth = nullptr;
    std::string session;                      // identifier, without ";timeout="
    std::vector<std::string> frames[256];     // payloads by channel
    std::chrono::milliseconds wait = std::chrono::seconds(20);

private:
    bool Send(const std::string& text);
    // One more unit from the connection: a message goes to `msg`, a frame to `frames`.
    bool ReadUnit(std::unique_ptr<CRtspMsg>& msg);
    bool Receive();

    int m_fd = -1;
    unsigned m_cseq = 0;
    CInterleavedReader m_reader;
};

#endif
