// streamclient: the command line of the library's main job. Parses the
// command line, runs the chosen command and turns every failure into one
// line on standard error and a documented exit code.
#ifndef SC_CLI_APP_H
#define SC_CLI_APP_H

#include <memory>
#include <vector>

#include "Command.h"

class CliApp {
public:
    CliApp();
    ~CliApp();
    int Main(int argc, char** argv);

private:
    std::vector<std::unique_ptr<Command>> m_commands;
    bool m_verbose = false;
};

#endif
