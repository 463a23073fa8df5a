/*
 * Parse splits the text at the last colon and checks host and port with ValidHost and ParsePort.
 * Only then does it resolve the host to a dotted IPv4 string with Resolve, so a malformed address
 * fails with kUsage before any name lookup.
 */
#include "HostAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cctype>

#include "CliError.h"

HostAddress HostAddress::Parse(const std::string& text)
{
    // The last colon is used, so "a:b:80" gives the host "a:b", which ValidHost rejects; with no
    // colon, the host is empty and the port 0, and both are refused.
    std::size_t colon = text.rfind(':');
    HostAddress address;
    std::string host = colon == std::string::npos ? std::string() : text.substr(0, colon);
    address.m_port = colon == std::string::npos ? 0 : ParsePort(text.substr(colon + 1));
    if (!ValidHost(host) || address.m_port == 0)
        throw CliError(ExitCode::kUsage, "malformed address '" + text + "': expected HOST:PORT, e.g. 127.0.0.1:8560");
    address.m_ip = Resolve(host);
    return address;
}

std::string HostAddress::Resolve(const std::string& host)
{
    in_addr dotted{};
    // A dotted address is returned unchanged, without a lookup.
    if (inet_pton(AF_INET, host.c_str(), &dotted) == 1)
        return host;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr)
        throw CliError(ExitCode::kConnect, "cannot resolve host '" + host + "': " + gai_strerror(rc));
    char text[INET_ADDRSTRLEN] = {};
    // AF_INET in the hints makes the first result an IPv4 sockaddr_in; only that first address is
    // used.
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return text;
}

bool HostAddress::ValidHost(const std::string& host)
{
    if (host.empty() || host.size() > 253)
        return false;
    for (char c : host) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.')
            return false;
    }
    return true;
}

unsigned short HostAddress::ParsePort(const std::string& text)
{
    // More than five characters is refused before the loop, so value stays at most 99999 and
    // cannot overflow; "0" and values above 65535, such as "65536", both give 0.
    if (text.empty() || text.size() > 5)
        return 0;
    unsigned long value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return 0;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value <= 65535 ? static_cast<unsigned short>(value) : 0;
}
