// An rtsp:// URL as the library takes it: checked here so that a malformed
// one is named before anything is opened, with a host name resolved to its
// dotted address. A user and password ("rtsp://user:pass@host/...") go to
// the library for a server that asks for them, and are never shown.
#ifndef SC_CLI_STREAM_URL_H
#define SC_CLI_STREAM_URL_H

#include <string>

class StreamUrl {
public:
    // rtsp://[USER:PASSWORD@]HOST[:PORT]/PATH; throws CliError (kUsage) when
    // malformed, (kConnect) when the host name does not resolve.
    static StreamUrl Parse(const std::string& text);

    // The URL handed to the library (dotted address, user information kept).
    const std::string& Text() const { return m_text; }
    // The URL to show: the password left out.
    const std::string& Shown() const { return m_shown; }
    // "address:port" of the server.
    std::string Server() const { return m_ip + ":" + std::to_string(m_port); }
    // A live stream's last path segment begins with "av_stream"; anything
    // else is a recording.
    bool IsLive() const;

private:
    std::string m_text;
    std::string m_shown;
    std::string m_ip;
    unsigned short m_port = 554;
    std::string m_path;
};

#endif
