// A failure of a streamclient command: what failed and why, with the exit
// code it ends the program with. Thrown inside the tool only.
#ifndef SC_CLI_ERROR_H
#define SC_CLI_ERROR_H

#include <stdexcept>
#include <string>

#include "ExitCode.h"

class CliError : public std::runtime_error {
public:
    CliError(ExitCode code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    ExitCode Code() const { return m_code; }

private:
    ExitCode m_code;
};

#endif
