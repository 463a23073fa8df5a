/*
 * Drives the streamclient command line. The constructor creates the four commands, and Main has
 * each add its subcommand to one CLI11 app, parses, and maps parse failures to a usage exit code.
 * It then runs the single chosen command. A CliError becomes its own exit code, and any other
 * std::exception becomes kFailed, each with one line through Console.
 */
#include "CliApp.h"

#include <CLI/CLI.hpp>

#include "CliError.h"
#include "Console.h"
#include "ControlCommand.h"
#include "DownloadCommand.h"
#include "MfCommand.h"
#include "PlayCommand.h"
#include "StopSignal.h"

CliApp::CliApp()
{
    m_commands.emplace_back(new PlayCommand);
    m_commands.emplace_back(new ControlCommand);
    m_commands.emplace_back(new DownloadCommand);
    m_commands.emplace_back(new MfCommand);
}

CliApp::~CliApp() = default;

std::string CliApp::UnknownCommand(CLI::App& app, int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        // Options are skipped, so the first plain word is taken as the command name. For example,
        // "streamclient -v plya x" reports 'plya'.
        if (argv[i][0] == '-')
            continue;
        for (CLI::App* sub : app.get_subcommands({})) {
            if (sub->get_name() == argv[i])
                return std::string();
        }
        return std::string("unknown command '") + argv[i] + "': expected play, control, download or mf";
    }
    return std::string();
}

int CliApp::Main(int argc, char** argv)
{
    // First, before the library starts a thread: Ctrl-C becomes a stop request.
    StopSignal stop;
    Console console;
    CLI::App app("Plays, controls and downloads streams of a media server, and queries its management "
                 "server, through the StreamClient library.",
                 "streamclient");
    // SC_VERSION is pasted into the literal at compile time.
    app.set_version_flag("--version", "streamclient " SC_VERSION);
    app.add_flag("-v,--verbose", m_verbose, "show the library's diagnostic lines on standard error");
    // Exactly one subcommand must be chosen.
    app.require_subcommand(1);
    app.footer(ExitCodes::Table());
    for (auto& command : m_commands)
        command->Register(app);
    // Fallthrough passes options that a subcommand does not know, such as -v given after the
    // command name, up to the main app.
    for (CLI::App* sub : app.get_subcommands({}))
        sub->fallthrough();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // A mistyped command name gets the plainer unknown-command message instead of CLI11's own
        // text.
        std::string unknown = UnknownCommand(app, argc, argv);
        console.Error((unknown.empty() ? std::string(e.what()) : unknown) + " (--help shows the usage)");
        return ExitCodes::Value(ExitCode::kUsage);
    }
    CommandContext context{console, stop, m_verbose};
    // Only the parsed subcommand runs, and its result ends Main.
    for (auto& command : m_commands) {
        if (!command->Chosen())
            continue;
        try {
            return ExitCodes::Value(command->Run(context));
        } catch (const CliError& e) {
            console.Error(e.what());
            return ExitCodes::Value(e.Code());
        } catch (const std::exception& e) {
            console.Error(std::string("unexpected failure: ") + e.what());
            return ExitCodes::Value(ExitCode::kFailed);
        }
    }
    // Reached only when no command reports itself chosen.
    return ExitCodes::Value(ExitCode::kUsage);
}
