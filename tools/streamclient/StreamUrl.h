// An rtsp:// URL as the library takes it: checked here so that a malformed
// one is named before anything is opened, with a host name resolved to its
// dotted address.
#ifndef SC_CLI_STREAM_URL_H
#define SC_CLI_STREAM_URL_H

#include <string>

class StreamUrl {
public:
    // rtsp://HOST[:PORT]/PATH; throws CliError (kUsage) when malformed,
    // (kConnect) when the host name does not resolve.
    static StreamUrl Parse(const std::string& text);

    // The URL handed to the library (dotted address).
    const std::string& Text() const { return m_text; }
    // "address:port" of the server.
    std::string Server() const { return m_ip + ":" + std::to_string(m_port); }
    // A live stream's last path segment begins with "av_stream"; anything
    // else is a recording.
    bool IsLive() const;

private:
    std::string m_text;
    std::string m_ip;
    unsigned short m_port = 554;
    std::string m_path;
};

#endif
