#include "ClientPorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "HostAddress.h"
#include "player/ZorPlayerEngine.h"
#include "StreamClient.h"

namespace {

const int kPlayers = 100;
// The pools hold kPlayers pairs from the base on.
const unsigned kHighestBase = 65535 - 2 * kPlayers;

bool UdpFree(unsigned short port)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return free;
}

}  // namespace

unsigned short ClientPorts::FirstFreePair(unsigned short from)
{
    for (unsigned port = from & ~1u; port <= kHighestBase; port += 2) {
        if (UdpFree(static_cast<unsigned short>(port)) && UdpFree(static_cast<unsigned short>(port + 1)))
            return static_cast<unsigned short>(port);
    }
    return 0;
}

void ClientPorts::UseBase(unsigned short base)
{
    GetZorPlayerEngine()->Init(kPlayers, base);
}

std::string ClientPorts::Check(const std::string& text)
{
    unsigned short port = HostAddress::ParsePort(text);
    if (port == 0 || port % 2 != 0 || port > kHighestBase)
        return "expected an even port from 2 to " + std::to_string(kHighestBase) + ", got '" + text + "'";
    return std::string();
}
