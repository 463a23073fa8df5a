// A host of the flat API for the standard-profile tests: it records what a
// player reports (open results, session-lost notices), the stream header,
// and the RTP packets it receives: their count and the gaps in the sequence
// numbers of each stream; and it keeps the library's failure lines.
#ifndef SC_TEST_STD_HOST_H
#define SC_TEST_STD_HOST_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "StreamClient.h"

class StdHost : public IZorClientAdviseSink {
public:
    static StdHost& Get();

    void Reset();
    int OnSetupTimestamp(int) override { return 0; }
    int OnOpenResult(int result) override;
    int OnDisconnected() override;

    static int OnData(int handle, int user, int type, char* data, int length);
    static int OnMsg(int handle, int message, int param, int reserved);
    static void OnLog(int level, const char* line, void* user);

    std::vector<std::string> Events();
    std::string Header();
    uint64_t Packets();
    // Packets of the payload type `pt`, and the RTP sequence numbers missing
    // between them.
    uint64_t Packets(int pt);
    uint64_t Gaps();
    int SessionLost();
    std::vector<std::string> FailureLines();
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    struct stream {
        uint64_t packets = 0;
        uint64_t gaps = 0;
        uint16_t last = 0;
    };
    void Event(const std::string& e);
    void Packet(const unsigned char* data, int length);

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::string> m_events;
    std::string m_header;
    uint64_t m_packets = 0;
    std::map<uint32_t, stream> m_streams;  // by SSRC
    std::map<int, uint64_t> m_byType;
    std::vector<std::string> m_failures;
};

#endif
