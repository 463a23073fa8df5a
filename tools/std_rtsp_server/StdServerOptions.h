// Command-line options of the standard RTSP test server.
#ifndef SC_TOOLS_STDSERVEROPTIONS_H
#define SC_TOOLS_STDSERVEROPTIONS_H

#include <string>

struct std_server_options {
    int port = 0;  // 0: any free port, printed when ready
    int width = 320;
    int height = 240;
    int fps = 25;
    int bitrate = 512;     // H.264 kbit/s
    int quality = 85;      // JPEG quality
    std::string pattern = "ball";  // videotestsrc pattern: moving ball, still colour bars or noise
    bool audio = false;    // a PCMU audio track beside the video
    bool shared = false;   // one encoder for every client of a stream, not one each
    int timeout = 60;      // session timeout in seconds
    bool udp = true;
    bool tcp = true;
    std::string auth = "none";  // "none", "basic" or "digest"
    std::string user = "user";
    std::string password = "password";
    bool withParent = false;  // ends when the process that started it ends
};

// Fills `o` from argv; false, with a line on standard error, on a bad option.
bool ParseStdServerOptions(int argc, char** argv, std_server_options& o);

// The usage text.
const char* StdServerUsage();

#endif
