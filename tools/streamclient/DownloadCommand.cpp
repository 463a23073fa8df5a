/*
 * Runs the download subcommand. Run parses the URL, checks the output path, opens a LibrarySession
 * and a DownloadPlayer, then starts the library's download with the static OnMessage and
 * OnProgress callbacks. Those callbacks run on the library's threads and only set the file-scope
 * atomics. Follow polls those atomics every 200 ms, together with the file's size on disk, to draw
 * progress and to decide when the download has ended. Run then stops the player before reading the
 * final size, so the file is closed first, and maps the ending to an exit code.
 */
#include "DownloadCommand.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>

#include <CLI/CLI.hpp>

#include "CliError.h"
#include "Console.h"
#include "FailureReason.h"
#include "StreamEnd.h"
#include "Format.h"
#include "LibrarySession.h"
#include "OutputPath.h"
#include "ProgressLine.h"
#include "SessionMessage.h"
#include "StopSignal.h"
#include "StreamUrl.h"
#include "player/ZorPlayer.h"
#include "player/ZorPlayerEngine.h"

namespace {

// Poll period of Follow; it is also the longest delay before Ctrl-C is noticed between two checks.
const int kRefreshMs = 200;
// Seconds the file may keep the same size before Ended reports kStalled; the last entry of kEnds
// in Run says 20 s and must match.
const double kStallSeconds = 20;
const int kPlainStep = 10;  // percent between two plain progress lines

// What the library's callbacks report (one download per process). The
// percentage integer the library writes is static: a stopped download's
// receive thread may still write it once.
int g_percentSlot = 0;
// Written by the callbacks on the library's threads and read by the main thread, hence atomics;
// g_percentSlot above is only handed to the library and is not read in this file.
std::atomic<int> g_percent{0};
std::atomic<bool> g_finished{false};
std::atomic<bool> g_failed{false};
std::atomic<bool> g_sessionLost{false};
// Run sets this to nullptr before its final report, after which OnMessage prints nothing.
std::atomic<Console*> g_console{nullptr};

// The download player of the exported classes: stopped and destroyed on
// every way out.
class DownloadPlayer {
public:
    // CreatePlayer may return nullptr; Run checks Get(), and the destructor then does nothing.
    explicit DownloadPlayer(CZorPlayerEngine* engine) : m_engine(engine), m_player(engine->CreatePlayer()) {}
    ~DownloadPlayer()
    {
        if (m_player == nullptr)
            return;
        Stop();
        m_engine->DestroyPlayer(m_player);
    }
    // TEARDOWN, then the wait for the receive thread, which closes the file.
    void Stop()
    {
        // Run calls Stop itself and the destructor calls it again; the flag makes the second call
        // return at once.
        if (m_stopped)
            return;
        m_stopped = true;
        m_player->Stop();
        // When TakeEnding gives no ending, Stop returns without waiting.
        std::shared_ptr<CStreamEnd> end = m_player->TakeEnding();
        if (end)
            end->WaitAfterStop();
    }
    DownloadPlayer(const DownloadPlayer&) = delete;
    DownloadPlayer& operator=(const DownloadPlayer&) = delete;
    CZorPlayer* Get() const { return m_player; }

private:
    CZorPlayerEngine* m_engine;
    CZorPlayer* m_player;
    bool m_stopped = false;
};

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void DownloadCommand::Register(CLI::App& app)
{
    m_app = app.add_subcommand("download", "Download a recording into FILE");
    m_app->add_option("url", m_url, "rtsp://HOST[:PORT]/PATH of the recording")->required();
    m_app->add_option("file", m_file, "the local file to write")->required();
    m_app->add_option("--delay", m_delay, "the Delay value sent to the server (default 0)")
        ->check(CLI::Range(0, 0x7fffffff));
    m_app->footer(ExitCodes::Table());
}

// Called on the library's thread and only stores values, so the main thread sees the newest
// percentage at its next poll.
int DownloadCommand::OnProgress(int, int percent, bool finished)
{
    g_percent.store(percent);
    if (finished)
        g_finished.store(true);
    return 0;
}

int DownloadCommand::OnMessage(int, int message, int param, int)
{
    // An open result other than 1 counts as a failure; Run checks g_failed right after
    // OpenDownload, and Ended reports it later.
    if (message == SessionMessage::kOpenResult && param != 1)
        g_failed.store(true);
    if (message == SessionMessage::kSessionLost)
        g_sessionLost.store(true);
    Console* console = g_console.load();
    try {
        if (console != nullptr)
            console->Result(SessionMessage::Text(message, param));
    } catch (const std::exception&) {
        // Nothing goes back into the library's thread.
    }
    return 0;
}

// Checks in a fixed priority: a finish seen in the same poll wins over a failure or a lost
// session, and a stall is considered only when no callback has ended the download.
DownloadCommand::End DownloadCommand::Ended(std::chrono::steady_clock::time_point lastGrowth)
{
    if (g_finished.load())
        return End::kFinished;
    if (g_failed.load())
        return End::kFailed;
    if (g_sessionLost.load())
        return End::kSessionLost;
    if (SecondsSince(lastGrowth) > kStallSeconds)
        return End::kStalled;
    return End::kRunning;
}

std::uint64_t DownloadCommand::FileBytes() const
{
    struct stat st;
    // A missing or unreadable file counts as 0 bytes, which Follow treats as no growth.
    return stat(m_file.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

ExitCode DownloadCommand::Run(CommandContext& context)
{
    StreamUrl url = StreamUrl::Parse(m_url);
    OutputPath::Check(m_file, "download file");
    LibrarySession library(context.console, context.verbose);
    g_console.store(&context.console);
    DownloadPlayer player(GetZorPlayerEngine());
    if (player.Get() == nullptr)
        throw FailureReason::Explain("cannot create a player", library.TakeFailures(), 0, ExitCode::kLibrary);
    // A nonzero result is a failure, and the reason is worked out from the failure lines the
    // library wrote during the call.
    if (player.Get()->InitDownload(&g_percentSlot, nullptr, OnMessage, OnProgress, m_delay, 0) != 0)
        throw FailureReason::Explain("cannot prepare the download", library.TakeFailures(), 0, ExitCode::kLibrary);
    context.console.Result("downloading " + url.Shown() + " to " + m_file);
    auto start = std::chrono::steady_clock::now();
    // The open also fails when OnMessage already saw a bad open result during the call; the
    // elapsed seconds let FailureReason tell a refused connect from a timeout.
    if (player.Get()->OpenDownload(url.Text().c_str(), m_file.c_str(), 0) != 0 || g_failed.load())
        throw FailureReason::Explain("cannot download " + url.Shown(), library.TakeFailures(), SecondsSince(start),
                                     ExitCode::kServer);
    End end = Follow(context);
    double seconds = SecondsSince(start);
    player.Stop();  // the file is closed before its size is read
    g_console.store(nullptr);

    // Indexed by the End value, so the order must follow the enum: kRunning, kFinished, kStopped,
    // kFailed, kSessionLost, kStalled.
    static const char* const kEnds[] = {"running", "finished", "incomplete, stopped by Ctrl-C",
                                        "incomplete, the download failed",
                                        "incomplete, session lost", "incomplete, no data for 20 s"};
    std::uint64_t bytes = FileBytes();
    context.console.Result("download: " + m_file + " " + std::to_string(bytes) + " bytes (" + Format::Bytes(bytes) +
                           ") in " + Format::Seconds(seconds) + ", " + std::to_string(g_percent.load()) + "%, " +
                           kEnds[static_cast<int>(end)]);
    // Only a finished download exits 0; Ctrl-C, a failure and a stall give kFailed, and a lost
    // session gives kSessionLost.
    if (end == End::kFinished)
        return ExitCode::kOk;
    return end == End::kSessionLost ? ExitCode::kSessionLost : ExitCode::kFailed;
}

DownloadCommand::End DownloadCommand::Follow(CommandContext& context)
{
    auto start = std::chrono::steady_clock::now();
    auto lastGrowth = start;
    std::uint64_t lastBytes = 0;
    // The percentage at which the next plain line is due; it starts at 0, so the first poll prints
    // one.
    int nextPlain = 0;
    for (;;) {
        std::uint64_t bytes = FileBytes();
        int percent = g_percent.load();
        if (bytes != lastBytes) {
            lastBytes = bytes;
            lastGrowth = std::chrono::steady_clock::now();
        }
        if (context.console.Interactive()) {
            context.console.Live(ProgressLine::Bar(percent, bytes, SecondsSince(start)));
        } else if (percent >= nextPlain) {
            context.console.Result(ProgressLine::Plain(percent, bytes));
            // Moves to the next multiple of 10 above percent: at 37 the next line waits for 40, at
            // 40 for 50, so a jump over several steps prints only one line.
            nextPlain = (percent / kPlainStep + 1) * kPlainStep;
        }
        End end = Ended(lastGrowth);
        // stop.Wait returns true when Ctrl-C came during the 200 ms wait; an ending found before
        // the wait is returned as it is, and a stop alone gives kStopped.
        if (end != End::kRunning || context.stop.Wait(kRefreshMs)) {
            context.console.EndLive();
            return end != End::kRunning ? end : End::kStopped;
        }
    }
}
