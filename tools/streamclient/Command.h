// A streamclient command (play, control, download, mf): adds itself and its
// options to the command line, and runs when chosen.
#ifndef SC_CLI_COMMAND_H
#define SC_CLI_COMMAND_H

#include "ExitCode.h"

namespace CLI {
class App;
}
class Console;
class StopSignal;

// What every command runs with.
struct CommandContext {
    Console& console;
    StopSignal& stop;
    bool verbose;
};

class Command {
public:
    virtual ~Command() = default;
    // Adds the command as a subcommand of `app`.
    virtual void Register(CLI::App& app) = 0;
    // Throws CliError for what it cannot do; returns the exit code otherwise.
    virtual ExitCode Run(CommandContext& context) = 0;
    // True when the command line chose this command.
    bool Chosen() const;

protected:
    // The subcommand made by Register.
    CLI::App* m_app = nullptr;
};

#endif
