// The exit codes of streamclient, and their table for --help.
#ifndef SC_CLI_EXIT_CODE_H
#define SC_CLI_EXIT_CODE_H

#include <string>

enum class ExitCode : int {
    kOk = 0,           // everything asked for was done
    kFailed = 1,       // a control, the grab, the download or a management query failed
    kUsage = 2,        // wrong arguments: unknown option, bad value, malformed URL or address
    kConnect = 3,      // the server could not be reached: refused, unreachable, no connection in 4 s
    kServer = 4,       // the server did not answer in time, or refused the stream or request
    kFile = 5,         // an output file: missing folder, not writable, write failed
    kSessionLost = 6,  // the session was lost while playing or downloading
    kLibrary = 7,      // the library could not be initialised
};

class ExitCodes {
public:
    // The table as shown by --help and in the README.
    static std::string Table();
    static int Value(ExitCode code) { return static_cast<int>(code); }
};

#endif
