// Parsing and destroying a typical SETUP answer, against a plain scan of the
// same bytes for the end of the header block (the least any receiver does).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>

#include "rtspmsg/RtspMsg.h"
#include "rtspmsg/RtspMsgParser.h"

namespace {

std::string SetupAnswer()
{
    std::string body(64, '\0');
    body.replace(0, 4, "IMKH");
    return "RTSP/1.0 200 OK\r\n"
           "CSeq: 1\r\n"
           "Session: 1823645871;timeout=60\r\n"
           "Transport: RTP/AVP;unicast;client_port=10000-10001;server_port=6000-6001\r\n"
           "filesize: 0\r\n"
           "timestamp: 1700000000\r\n"
           "Content-Length: 64\r\n"
           "\r\n" +
           body;
}

// Index just past the "\r\n\r\n" that ends the header block; 0 when none.
size_t HeaderEnd(const char* p, size_t n)
{
    for (size_t i = 3; i < n; ++i) {
        if (p[i] == '\n' && p[i - 1] == '\r' && p[i - 2] == '\n' && p[i - 3] == '\r')
            return i + 1;
    }
    return 0;
}

void BM_ParseSetupAnswer(benchmark::State& state)
{
    std::string text = SetupAnswer();
    CRtspMsgParser parser;
    for (auto _ : state) {
        int len = static_cast<int>(text.size());
        std::unique_ptr<CRtspMsg> msg(parser.parse(&text[0], len));
        benchmark::DoNotOptimize(msg.get());
        if (!msg)
            state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseSetupAnswer);

void BM_ScanHeaderEnd(benchmark::State& state)
{
    std::string text = SetupAnswer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.data());
        size_t end = HeaderEnd(text.data(), text.size());
        benchmark::DoNotOptimize(end);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScanHeaderEnd);

}  // namespace

BENCHMARK_MAIN();
