/*
 * Turns the library's collected failure lines into a CliError. Explain tries each row of kCauses
 * in order against every line, and the first row whose text appears in any line gives the exit
 * code and the explanation. A row without an explanation of its own uses the elapsed time instead,
 * through ConnectWhy.
 */
#include "FailureReason.h"

namespace {

// line is matched as a substring of a failure line; a null why makes the reason come from
// ConnectWhy.
struct Cause {
    const char* line;  // a part of the library's failure line
    ExitCode code;
    const char* why;
};

// The first row whose text appears in any of the lines names the cause.
const Cause kCauses[] = {
    {"InitNetworks failed 7", ExitCode::kConnect, nullptr},
    {"InitNetworks failed", ExitCode::kConnect, "no control connection could be made"},
    {"RecvRtspResponse failed 1", ExitCode::kServer, "the server did not answer within 8 s"},
    {"RecvRtspResponse failed 2", ExitCode::kServer, "the connection to the server failed"},
    {"RecvRtspResponse failed 3", ExitCode::kServer, "the server closed the connection without an answer"},
    {"receive error report", ExitCode::kServer,
     "the server refused it with an error answer (not found or not allowed)"},
    {"setup not accepted", ExitCode::kServer, "the server did not accept the stream"},
    {"too many server requests", ExitCode::kServer, "the server sent requests instead of an answer"},
    {"get error packet", ExitCode::kServer, "the server's answer could not be read"},
    {"request too long", ExitCode::kFailed, "the request would be too long to send"},
    {"RTP Open failed", ExitCode::kConnect, "the media port could not be opened"},
    {"TCP RTP Connect failed", ExitCode::kConnect, "the media connection to the server failed"},
    {"CTransportWrapper Initialize failed", ExitCode::kConnect, "the media transport could not be set up"},
    {"OnSetup", ExitCode::kServer, "the server's answer to SETUP was not usable"},
};

// A failed connect within the 4-second limit was refused; at the limit it
// went unanswered.
std::string ConnectWhy(double seconds)
{
    // 3.5 s sits below the 4 s connect limit: a failure after 3.9 s reads as no answer, one after
    // 0.2 s as refused or unreachable.
    return seconds >= 3.5 ? "no connection within 4 s (the host does not answer)"
                          : "connection refused or host unreachable";
}

}  // namespace

CliError FailureReason::Explain(const std::string& what, const std::vector<std::string>& lines, double seconds,
                                ExitCode fallback)
{
    // Rows form the outer loop, so row order decides, not line order; "InitNetworks failed 7" must
    // stay ahead of "InitNetworks failed", which would otherwise match it first.
    for (const Cause& cause : kCauses) {
        for (const std::string& line : lines) {
            if (line.find(cause.line) != std::string::npos)
                return CliError(cause.code, what + ": " + (cause.why != nullptr ? cause.why : ConnectWhy(seconds)));
        }
    }
    // Reached when no row matches, which includes an empty list of lines.
    return CliError(fallback, what + ": the library refused it (--verbose shows its lines)");
}
