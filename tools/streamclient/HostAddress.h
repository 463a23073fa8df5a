// An IPv4 address and port of a server, from "HOST:PORT" or a host name; the
// library takes dotted addresses only, so names are resolved here.
#ifndef SC_CLI_HOST_ADDRESS_H
#define SC_CLI_HOST_ADDRESS_H

#include <string>

class HostAddress {
public:
    // "HOST:PORT"; throws CliError (kUsage) when malformed, (kConnect) when
    // the name does not resolve.
    static HostAddress Parse(const std::string& text);
    // The dotted IPv4 address of `host` (itself when already dotted).
    static std::string Resolve(const std::string& host);
    // True for a host name or dotted address of letters, digits, '-' and '.'.
    static bool ValidHost(const std::string& host);
    // A port number 1..65535 in decimal; 0 when `text` is none.
    static unsigned short ParsePort(const std::string& text);

    const std::string& Ip() const { return m_ip; }
    unsigned short Port() const { return m_port; }
    std::string Text() const { return m_ip + ":" + std::to_string(m_port); }

private:
    std::string m_ip;
    unsigned short m_port = 0;
};

#endif
