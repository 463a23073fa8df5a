// streamclient: the command line of the library's main job. Parses the
// command line, runs the chosen command and turns every failure into one
// line on standard error and a documented exit code.
#ifndef SC_CLI_APP_H
#define SC_CLI_APP_H

#include <memory>
#include <string>
#include <vector>

#include "Command.h"

namespace CLI {
class App;
}

class CliApp {
public:
    CliApp();
    ~CliApp();
    int Main(int argc, char** argv);

private:
    // "unknown command 'x': ..." when the first word names no command, else "".
    static std::string UnknownCommand(CLI::App& app, int argc, char** argv);

    std::vector<std::unique_ptr<Command>> m_commands;
    bool m_verbose = false;
};

#endif
