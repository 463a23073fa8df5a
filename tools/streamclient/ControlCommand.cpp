/*
 * Implements the control subcommand. Register adds the stream URL, transport and port options,
 * plus six control options that may each be repeated. Run opens and plays the stream, then runs
 * each control once per occurrence in command-line order through RunOne, which sends it to one
 * handler. A failing control is printed and counted rather than ending the run, and the summary
 * decides the exit code. m_library points at Run's LibrarySession only while Run executes.
 */
#include "ControlCommand.h"

#include <map>

#include <CLI/CLI.hpp>

#include "CliError.h"
#include "ClientPorts.h"
#include "Console.h"
#include "FailureReason.h"
#include "LibrarySession.h"
#include "NumberList.h"
#include "OutputPath.h"
#include "PictureGrab.h"
#include "PlayerHandle.h"
#include "StreamProtocol.h"
#include "StreamClient.h"
#include "StreamUrl.h"
#include "player/ZorPlayer.h"
#include "player/ZorPlayerEngine.h"

namespace {

const int kRateStep = 2;
const int kReplySize = 1024;
// Stands for a window so that the decoder is fed and a picture can be grabbed.
int g_offscreenWindow = 0;

CLI::Validator Numbers(std::size_t count, long low, long high, const std::string& form)
{
    // Wraps NumberList::Check so that a value with the wrong count of numbers or a number out of
    // range is refused while the command line is parsed.
    return CLI::Validator([=](std::string& text) { return NumberList::Check(text, count, low, high, form); }, form);
}

std::vector<long> NumbersOf(const std::string& text, std::size_t count, long low, long high)
{
    std::vector<long> values;
    NumberList::Parse(text, count, low, high, values);  // checked when parsed
    return values;
}

}  // namespace

void ControlCommand::Register(CLI::App& app)
{
    m_app = app.add_subcommand("control", "Open and play a stream, then run each control in the order given");
    m_app->add_option("url", m_url, "rtsp://HOST[:PORT]/PATH")->required();
    CLI::Option* tcp = m_app->add_flag("--tcp", m_tcp,
                                       "media over TCP (the dialect's own connection, or interleaved on the "
                                       "control connection in the standard profile)");
    // --udp only excludes --tcp; leaving m_tcp false already means UDP.
    m_app->add_flag("--udp", m_udp, "media over UDP (the default)")->excludes(tcp);
    m_protocol.Register(*m_app);
    m_app->add_option("--client-port", m_clientPort,
                      "first local media port P, even (default: 10000, or the next free pair)")
        ->check(CLI::Validator(ClientPorts::Check, "P"));
    auto add = [this](const char* name, std::vector<std::string>& values, const char* help) {
        // TakeAll keeps every occurrence, so "--seek 5 --seek 10" stores both values in order.
        return m_app->add_option(name, values, help)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    };
    // 0x7fffffff is the largest 32-bit signed value.
    m_seekOption = add("--seek", m_seek, "play from S seconds on")->check(Numbers(1, 0, 0x7fffffffL, "S"));
    m_rateOption = add("--rate", m_rate, "one play-rate step up or down")->check(CLI::IsMember({"up", "down"}));
    m_ptzOption = add("--ptz", m_ptz, "pan-tilt-zoom command CMD with PARAM (live streams)")
                      ->check(Numbers(2, -0x7fffffffL, 0x7fffffffL, "CMD,PARAM"));
    m_videoOption = add("--video", m_video, "brightness, contrast, saturation, hue (live streams)")
                        ->check(Numbers(4, 0, 255, "B,C,S,H"));
    m_setParameterOption = add("--set-parameter", m_setParameter, "send TEXT in a SET_PARAMETER request");
    m_grabOption = add("--grab", m_grab, "grab a picture into FILE.jpg or FILE.bmp")
                       ->check(CLI::Validator(PictureGrab::CheckName, "FILE.jpg|.bmp"));
    m_app->footer(ExitCodes::Table());
}

ExitCode ControlCommand::Run(CommandContext& context)
{
    StreamUrl url = StreamUrl::Parse(m_url);
    // Output paths are checked before any connection is made, so a bad path fails early.
    for (const std::string& path : m_grab)
        OutputPath::Check(path, "picture");
    LibrarySession library(context.console, context.verbose, m_clientPort);
    m_library = &library;
    // A window is passed only when a grab was asked for, since grabbing needs decoded pictures.
    PlayerHandle player(library, context.console, m_tcp, m_grab.empty() ? nullptr : &g_offscreenWindow, nullptr, m_protocol);
    context.console.Result("opening " + url.Shown() + " over " + player.Transport());
    player.Open(url);
    player.Play();

    // Each control option keeps its values in the order given; the parse
    // order says how the options interleave.
    std::map<const CLI::Option*, std::pair<const std::vector<std::string>*, std::size_t>> controls = {
        {m_seekOption, {&m_seek, 0}},   {m_rateOption, {&m_rate, 0}},
        {m_ptzOption, {&m_ptz, 0}},     {m_videoOption, {&m_video, 0}},
        {m_setParameterOption, {&m_setParameter, 0}}, {m_grabOption, {&m_grab, 0}}};
    int failed = 0;
    int done = 0;
    // parse_order lists an option once per occurrence. "--seek 5 --rate up --seek 10" runs seek 5,
    // rate up and seek 10, because the index advances on each hit. Options outside the map, such
    // as the URL, are skipped.
    for (const CLI::Option* option : m_app->parse_order()) {
        auto control = controls.find(option);
        if (control == controls.end() || control->second.second >= control->second.first->size())
            continue;
        const std::string& value = (*control->second.first)[control->second.second++];
        ++done;
        try {
            // Only a CliError is caught, so one failing control is reported and the loop goes on.
            // Other exceptions leave Run.
            context.console.Result(RunOne(option, value, player.Handle(), url));
        } catch (const CliError& e) {
            context.console.Result(e.what());
            ++failed;
        }
    }
    player.Stop();
    m_library = nullptr;
    // For example, 3 controls with 1 failure print "controls: 2 of 3 ok" and give kFailed.
    context.console.Result("controls: " + std::to_string(done - failed) + " of " + std::to_string(done) + " ok");
    return failed > 0 ? ExitCode::kFailed : ExitCode::kOk;
}

std::string ControlCommand::RunOne(const CLI::Option* option, const std::string& value, int handle,
                                   const StreamUrl& url)
{
    // Discards failures gathered earlier, so Check explains only what this control caused.
    m_library->TakeFailures();
    if (option == m_seekOption)
        return Seek(handle, value);
    if (option == m_rateOption)
        return Rate(handle, value);
    if (option == m_ptzOption)
        return Ptz(handle, value, url);
    if (option == m_videoOption)
        return Video(handle, value, url);
    if (option == m_setParameterOption)
        return SetParameter(handle, value);
    // Only the grab option can reach here, because Run passes only options from its map.
    return PictureGrab::Grab(handle, value);
}

void ControlCommand::Check(bool ok, const std::string& what)
{
    if (!ok)
        throw FailureReason::Explain(what + ": failed", m_library->TakeFailures(), 0);
}

void ControlCommand::RequireLive(const StreamUrl& url, const std::string& what)
{
    if (!url.IsLive())
        throw CliError(ExitCode::kFailed, what + ": failed: only a live stream has it (a path ending in av_stream)");
}

std::string ControlCommand::Seek(int handle, const std::string& value)
{
    std::string what = "seek " + value + " s";
    unsigned long seconds = static_cast<unsigned long>(NumbersOf(value, 1, 0, 0x7fffffffL)[0]);
    // RandomPlay signals success with 1, unlike the other calls here, which return 0.
    Check(StreamClient_RandomPlay(handle, seconds) == 1, what);
    return what + ": ok";
}

std::string ControlCommand::Rate(int handle, const std::string& value)
{
    std::string what = "rate " + value;
    // "up" asks for +2 and "down" for -2.
    Check(StreamClient_ChangeRate(handle, value == "up" ? kRateStep : -kRateStep) == 0, what);
    return what + ": ok";
}

std::string ControlCommand::Ptz(int handle, const std::string& value, const StreamUrl& url)
{
    std::string what = "ptz " + value;
    RequireLive(url, what);
    std::vector<long> v = NumbersOf(value, 2, -0x7fffffffL, 0x7fffffffL);
    // CMD is passed as unsigned and PARAM as int, and the three trailing arguments are 0.
    Check(StreamClient_PTZControl(handle, static_cast<unsigned int>(v[0]), static_cast<int>(v[1]), 0, 0, 0) == 0, what);
    return what + ": ok";
}

std::string ControlCommand::Video(int handle, const std::string& value, const StreamUrl& url)
{
    std::string what = "video " + value;
    RequireLive(url, what);
    std::vector<long> v = NumbersOf(value, 4, 0, 255);
    Check(StreamClient_SetVideoParams(handle, static_cast<unsigned>(v[0]), static_cast<unsigned>(v[1]),
                                      static_cast<unsigned>(v[2]), static_cast<unsigned>(v[3])) == 0,
          what);
    int b = 0, c = 0, s = 0, h = 0;
    // Reads the values back to show what the server applied. A failed read still counts the
    // control as ok.
    if (StreamClient_GetVideoParams(handle, &b, &c, &s, &h) != 0)
        return what + ": ok (the server did not report them back)";
    return what + ": ok, the server reports " + std::to_string(b) + "," + std::to_string(c) + "," + std::to_string(s) +
           "," + std::to_string(h);
}

std::string ControlCommand::SetParameter(int handle, const std::string& value)
{
    std::string what = "set-parameter '" + value + "'";
    CZorPlayer* player = GetZorPlayerEngine()->GetPlayer(handle);
    // A copy is made because SetParameter takes a writable buffer.
    std::string content = value;
    char reply[kReplySize] = {};
    int replyLength = 0;
    Check(player != nullptr &&
              player->SetParameter(&content[0], static_cast<int>(content.size()), reply, kReplySize, &replyLength) == 0,
          what);
    // A length outside 0 to kReplySize is treated as empty, so the reply string never reads past
    // the buffer.
    if (replyLength < 0 || replyLength > kReplySize)
        replyLength = 0;
    return what + ": ok, reply '" + std::string(reply, static_cast<std::size_t>(replyLength)) + "'";
}
