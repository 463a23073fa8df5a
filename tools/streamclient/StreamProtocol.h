// The RTSP profile a command's player speaks (--protocol) and whether the
// standard profile also takes the audio track (--audio).
#ifndef SC_CLI_STREAM_PROTOCOL_H
#define SC_CLI_STREAM_PROTOCOL_H

#include <string>

namespace CLI {
class App;
}

class StreamProtocol {
public:
    // Adds --protocol and --audio to a command.
    void Register(CLI::App& command);
    // The profile number StreamClient_SetProtocol takes.
    int Profile() const;
    bool Audio() const { return m_audio; }

private:
    std::string m_protocol = "auto";
    bool m_audio = false;
};

#endif
