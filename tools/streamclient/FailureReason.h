// Says why a step of the library failed, from the failure lines it wrote on
// the way (their texts are fixed) and the time the step took.
#ifndef SC_CLI_FAILURE_REASON_H
#define SC_CLI_FAILURE_REASON_H

#include <string>
#include <vector>

#include "CliError.h"

class FailureReason {
public:
    // An error "<what>: <why>" with the exit code that fits the cause;
    // `fallback` is the code when the lines name no known cause.
    static CliError Explain(const std::string& what, const std::vector<std::string>& lines, double seconds,
                            ExitCode fallback = ExitCode::kFailed);
};

#endif
