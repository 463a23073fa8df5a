/*
 * Runs the play subcommand. Run checks the outputs, opens an optional window, builds the counters
 * and the file writer, starts the library and a PlayerHandle that reports back to this object
 * through OnHeader and OnBlock, then opens and plays. PlayFor loops until a stop condition and
 * moves decoded pictures from m_mailbox into the window. After the loop the draw feed, the window
 * and the picture series end, a final grab is made while the player still runs, and only then is
 * the player stopped and a summary printed.
 */
#include "PlayCommand.h"

#include <chrono>

#include <CLI/CLI.hpp>

#include "CliError.h"
#include "ClientPorts.h"
#include "Console.h"
#include "DrawFeed.h"
#include "ExitCode.h"
#include "Format.h"
#include "FrameSeries.h"
#include "LibrarySession.h"
#include "OutputPath.h"
#include "PictureGrab.h"
#include "PlayerHandle.h"
#include "StreamProtocol.h"
#include "StopSignal.h"
#include "StreamCounters.h"
#include "StreamFile.h"
#include "StreamUrl.h"
#include "VideoWindow.h"

namespace {

// The live line is redrawn every 250 ms, and without a window this is also how long each wait
// lasts.
const int kRefreshMs = 250;
// How often the window is looked after while it is open.
const int kWindowMs = 10;
// Handed to the library as the window when pictures are wanted: the decoder
// is then fed and shows frames, off screen; the tool's own window is drawn
// from the pictures of the draw callback.
int g_offscreenWindow = 0;

// Elapsed time on the monotonic clock, so a change of wall-clock time does not shift the play
// timer.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

PlayCommand::PlayCommand() = default;
PlayCommand::~PlayCommand() = default;

void PlayCommand::Register(CLI::App& app)
{
    m_app = app.add_subcommand("play", "Open and play a stream; Ctrl-C stops it");
    m_app->add_option("url", m_url, "rtsp://HOST[:PORT]/PATH (port 554 by default)")->required();
    CLI::Option* tcp = m_app->add_flag("--tcp", m_tcp,
                                       "media over TCP (the dialect's own connection, or interleaved on the "
                                       "control connection in the standard profile)");
    // --udp only excludes --tcp; UDP is the result whenever m_tcp stays false.
    m_app->add_flag("--udp", m_udp, "media over UDP (the default)")->excludes(tcp);
    m_protocol.Register(*m_app);
    m_app->add_option("--client-port", m_clientPort,
                      "first local media port P, even (default: 10000, or the next free pair)")
        ->check(CLI::Validator(ClientPorts::Check, "P"));
    m_app->add_option("--seconds", m_seconds, "stop after N seconds (default: at Ctrl-C)")
        ->check(CLI::PositiveNumber);
    m_app->add_option("--out", m_out, "write the stream header and every block to FILE");
    m_app->add_flag("--window", m_window, "show the stream in a window when a display is available");
    m_app->add_option("--grab", m_grab, "grab a picture at the end into FILE.jpg or FILE.bmp")
        ->check(CLI::Validator(PictureGrab::CheckName, "FILE.jpg|.bmp"));
    // --every and --frame-type both need --frames, so they are rejected when given alone.
    CLI::Option* frames = m_app->add_option("--frames", m_frames, "write a picture every --every seconds into DIR");
    m_app->add_option("--every", m_every, "seconds of play between two pictures of --frames (default: 1)")
        ->check(CLI::Range(0.1, 86400.0))
        ->needs(frames);
    m_app->add_option("--frame-type", m_frameType, "picture type of --frames: jpg or bmp (default: jpg)")
        ->check(CLI::IsMember({"jpg", "bmp"}))
        ->needs(frames);
    m_app->footer(ExitCodes::Table());
}

void PlayCommand::CheckOutputs() const
{
    // These are checked before any window or connection is opened, so a bad path fails without
    // touching the server.
    if (!m_out.empty())
        OutputPath::Check(m_out, "output file");
    if (!m_grab.empty())
        OutputPath::Check(m_grab, "picture");
    if (!m_frames.empty())
        OutputPath::CheckFolder(m_frames, "frames folder");
}

void PlayCommand::OpenWindow(CommandContext& context)
{
    m_view.reset(new VideoWindow);
    std::string why = m_view->Open("streamclient " + m_url);
    // An empty string means the window opened; a failure only prints a note, and the play goes on.
    if (why.empty())
        context.console.Result("window: open; closing it stops the play");
    else
        context.console.Error("no window is available: " + why + "; playing without one");
}

ExitCode PlayCommand::Run(CommandContext& context)
{
    StreamUrl url = StreamUrl::Parse(m_url);
    // Parsing the URL and checking the paths come first, so the cheap errors come before any
    // library work.
    CheckOutputs();
    if (m_window)
        OpenWindow(context);
    // UDP counting starts in per-packet mode; for TCP it is decided after Open, once the header is
    // known.
    m_counters.reset(new StreamCounters(!m_tcp));
    if (!m_out.empty())
        m_file.reset(new StreamFile(m_out));

    // The session is declared before the player, so the player is destroyed first, while the
    // library is still initialised.
    LibrarySession library(context.console, context.verbose, m_clientPort);
    // A decoder is fed only when --window, --grab or --frames is used; otherwise a null window
    // means no decoding.
    PlayerHandle player(library, context.console, m_tcp, Decodes() ? &g_offscreenWindow : nullptr, this, m_protocol);
    context.console.Result("opening " + url.Shown() + " over " + player.Transport());
    player.Open(url);
    // A standard server's header is its description; its blocks are RTP
    // packets over TCP as well.
    m_counters->SetPacketPerBlock(!m_tcp || m_standard);
    context.console.Result("opened: stream header of " + std::to_string(m_headerBytes) + " bytes" +
                           (m_standard ? " (standard RTSP: the session description)" : " (dialect)"));
    std::unique_ptr<DrawFeed> feed;
    // The draw feed is made only when the window actually opened.
    if (m_view && m_view->IsOpen())
        feed.reset(new DrawFeed(player.Handle(), m_mailbox));
    player.Play();
    context.console.Result(std::string("playing") + (m_seconds > 0 ? " for " + Format::Seconds(m_seconds) : "") +
                           " (Ctrl-C stops)");
    auto playStart = std::chrono::steady_clock::now();
    std::unique_ptr<FrameSeries> series;
    if (!m_frames.empty()) {
        series.reset(new FrameSeries(context.console, player.Handle(), m_frames, m_every, m_frameType == "bmp" ? 0 : 1));
        // The series takes the same start time as the play, so its intervals line up with the
        // summary's seconds.
        series->Start(playStart);
    }
    PlayFor(context, player);
    // The feed is stopped before the window closes, so no picture arrives for a closed window.
    feed.reset();
    CloseWindow(context);
    // A failed picture of the series sets the exit code, and a failed grab can replace it.
    ExitCode code = FinishFrames(context, series.get());
    if (!m_grab.empty()) {
        try {
            // The grab happens before Stop because it needs the player still showing frames.
            context.console.Result(PictureGrab::Grab(player.Handle(), m_grab));
        } catch (const CliError& e) {
            context.console.Error(e.what());
            code = e.Code();
        }
    }
    // The time up to the stop (a grab included); the stop waits for the
    // stream's threads.
    double seconds = SecondsSince(playStart);
    // After Stop no callback runs, so the counters and the file writer are no longer changed while
    // they are read below.
    player.Stop();
    // When several causes hold, session loss is reported first, then Ctrl-C, then the closed
    // window.
    std::string end = player.SessionLost()       ? ", session lost"
                      : context.stop.Requested() ? ", stopped by Ctrl-C"
                      : m_windowClosed           ? ", window closed"
                                                 : "";
    context.console.Result("summary: played " + Format::Seconds(seconds) + " over " + player.Transport() + ", " +
                           m_counters->Line(seconds) + end);
    if (m_file) {
        m_file->Finish();
        context.console.Result("wrote " + std::to_string(m_file->Bytes()) + " bytes to " + m_file->Path());
    }
    // A lost session decides the exit code over any grab or frames result.
    if (player.SessionLost())
        return ExitCode::kSessionLost;
    return code;
}

void PlayCommand::CloseWindow(CommandContext& context)
{
    // This does nothing when no window was asked for or it failed to open.
    if (!m_view || !m_view->IsOpen())
        return;
    m_view->Close();
    context.console.Result("window: showed " + std::to_string(m_view->Shown()) + " of " +
                           std::to_string(m_mailbox.Received()) + " pictures of " + std::to_string(m_view->Width()) +
                           "x" + std::to_string(m_view->Height()));
}

ExitCode PlayCommand::FinishFrames(CommandContext& context, FrameSeries* series) const
{
    if (series == nullptr)
        return ExitCode::kOk;
    // The series is stopped before its counts are read, so they are final.
    series->Stop();
    const unsigned failed = series->Failed();
    context.console.Result("frames: wrote " + std::to_string(series->Written()) + " pictures to " + m_frames +
                           (failed > 0 ? ", " + std::to_string(failed) + " failed" : ""));
    return failed > 0 ? ExitCode::kFailed : ExitCode::kOk;
}

void PlayCommand::PlayFor(CommandContext& context, PlayerHandle& player)
{
    const bool windowed = m_view && m_view->IsOpen();
    auto start = std::chrono::steady_clock::now();
    // Starting at -1 makes the first pass draw the live line at once.
    double shownAt = -1;  // when the live line was last drawn
    for (;;) {
        double elapsed = SecondsSince(start);
        int waitMs = windowed ? kWindowMs : kRefreshMs;
        if (m_seconds > 0) {
            if (elapsed >= m_seconds)
                break;
            // The wait is cut short near the deadline: with a 2 s limit and 1.9 s elapsed, (0.1 ×
            // 1000) + 1 = 101 ms replaces 250. The +1 makes up for truncation, so the next check
            // falls past the deadline.
            waitMs = std::min(waitMs, static_cast<int>((m_seconds - elapsed) * 1000) + 1);
        }
        // With a window, its events are handled every 10 ms, and a closed window ends the play.
        if (windowed && !UpdateWindow()) {
            m_windowClosed = true;
            break;
        }
        // A true result from Wait means a stop was asked for; the session-loss flag comes from the
        // library thread through OnMessage.
        if (context.stop.Wait(waitMs) || player.SessionLost())
            break;
        elapsed = SecondsSince(start);
        // Even with 10 ms waits, the live line is redrawn at most every 250 ms.
        if (elapsed - shownAt >= kRefreshMs / 1000.0) {
            shownAt = elapsed;
            context.console.Live(Format::Seconds(elapsed) + "  " + m_counters->Line(elapsed));
        }
    }
    // The live line is always ended, whatever broke the loop.
    context.console.EndLive();
}

bool PlayCommand::UpdateWindow()
{
    if (!m_view->HandleEvents())
        return false;
    // Take gets only the newest picture, if one came; the window shows it, and otherwise keeps the
    // last one.
    if (m_mailbox.Take(m_picture))
        m_view->Show(m_picture);
    return true;
}

// This runs on the thread that opens, before Open returns, which is why Run can read m_headerBytes
// and m_standard right after Open.
void PlayCommand::OnHeader(const char* data, int length)
{
    m_headerBytes = length;
    // A session description starts with "v=0" and a line break. Checking length >= 4 first keeps
    // data[3] inside the header.
    m_standard = length >= 4 && std::string(data, 3) == "v=0" && (data[3] == '\r' || data[3] == '\n');
    if (m_file)
        m_file->Write(data, length);
}

// This runs on the receive thread; it updates the counters and, with --out, adds the block to the
// file.
void PlayCommand::OnBlock(const char* data, int length)
{
    m_counters->OnBlock(data, length);
    if (m_file)
        m_file->Write(data, length);
}
