#include "ExitCode.h"

// Text for the --help footer; its lines repeat the ExitCode enum's comments and must change along
// with it.
std::string ExitCodes::Table()
{
    return "Exit codes:\n"
           "  0  everything asked for was done (play also after Ctrl-C)\n"
           "  1  a control, the grab, the download or a management query failed\n"
           "  2  wrong arguments: unknown option, bad value, malformed URL or address\n"
           "  3  the server could not be reached: refused, unreachable, no connection within 4 s\n"
           "  4  the server did not answer in time, or refused the stream or the request\n"
           "  5  an output file: missing folder, not writable, write failed\n"
           "  6  the session was lost while playing or downloading\n"
           "  7  the library could not be initialised\n";
}
