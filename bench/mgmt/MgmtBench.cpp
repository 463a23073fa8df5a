// Per message: a state answer frame through the reassembly and dispatch, a
// log query's stream of frames (answer, three log frames of ten records, end
// of session), the XML codec both ways; each beside a plain scan of the same
// bytes, the least any receiver does with them. scripts/bench.sh gives the
// ratio of each to its scan.
#include <benchmark/benchmark.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "Log.h"
#include "MFClient.h"
#include "MgmtTestServer.h"
#include "SelfProtocol.h"

namespace {

using S = CMgmtTestServer;

int DropRecord(MF_LOG_ITEM*, int, void*)
{
    return 0;
}

std::unique_ptr<MF_CLIENT> Client()
{
    std::unique_ptr<MF_CLIENT> c(new MF_CLIENT());
    c->m_socket = -1;
    c->m_logCallBack = DropRecord;
    return c;
}

std::string LogStream()
{
    std::string stream = S::LogResponse(200, 30);
    for (int f = 0; f < 3; ++f) {
        std::vector<std::string> records;
        for (int r = 0; r < 10; ++r)
            records.push_back(S::LogRecord(static_cast<unsigned short>(r), "20260101", "120000", "channel opened"));
        stream += S::LogFrame(records);
    }
    return stream + S::SessionEnd(200);
}

// The plain scan: every byte read once, as a receiver copying them would.
void Scan(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state) {
        unsigned sum = 0;
        for (char c : bytes)
            sum += static_cast<unsigned char>(c);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void Reassemble(benchmark::State& state, const std::string& bytes)
{
    std::unique_ptr<MF_CLIENT> client = Client();
    std::vector<char> copy(bytes.begin(), bytes.end());
    for (auto _ : state) {
        memcpy(copy.data(), bytes.data(), bytes.size());  // the reassembly may work in place
        int rc = parsePacket(client.get(), copy.data(), static_cast<int>(copy.size()));
        if (rc != 1)
            state.SkipWithError("not one whole exchange");
        client->m_partial = 0;
        client->m_savedLen = 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_ReassembleStateAnswer(benchmark::State& state)
{
    Reassemble(state, S::StateResponse(200, 1, 2, 100, 200, 554));
}
BENCHMARK(BM_ReassembleStateAnswer);

void BM_ScanStateAnswer(benchmark::State& state)
{
    Scan(state, S::StateResponse(200, 1, 2, 100, 200, 554));
}
BENCHMARK(BM_ScanStateAnswer);

void BM_ReassembleLogStream(benchmark::State& state)
{
    Reassemble(state, LogStream());
}
BENCHMARK(BM_ReassembleLogStream);

void BM_ScanLogStream(benchmark::State& state)
{
    Scan(state, LogStream());
}
BENCHMARK(BM_ScanLogStream);

std::string StateRequestXml()
{
    int values[5] = {1, 2, 100, 200, 554};
    MFS_MSG_st msg = {};
    char buf[1024];
    int n = MsgPack_Wrapper(&msg, MFS_STATEQUERY_REQ, values, 5, buf, sizeof buf);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

void BM_PackStateRequest(benchmark::State& state)
{
    int values[5] = {1, 2, 100, 200, 554};
    char buf[1024];
    size_t bytes = StateRequestXml().size();
    for (auto _ : state) {
        MFS_MSG_st msg = {};
        int n = MsgPack_Wrapper(&msg, MFS_STATEQUERY_REQ, values, 5, buf, sizeof buf);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PackStateRequest);

void BM_ScanStateRequest(benchmark::State& state)
{
    Scan(state, StateRequestXml());
}
BENCHMARK(BM_ScanStateRequest);

void BM_UnpackStateRequest(benchmark::State& state)
{
    std::string xml = StateRequestXml();
    for (auto _ : state) {
        MFS_MSG_st msg = {};
        int values[8] = {};
        int rc = MsgUnPack_Wrapper(&msg, values, 8, xml.data(), static_cast<int>(xml.size()));
        benchmark::DoNotOptimize(rc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_UnpackStateRequest);

}  // namespace

// The library's diagnostic lines would be part of the figures: they are off.
int main(int argc, char** argv)
{
    CLog::SetLevel(CLog::kOff);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
