/*
 * Checks --client-port values and makes the accepted base the start of the player engine's port
 * pools, which hold kPlayers pairs.
 */
#include "ClientPorts.h"

#include <string>

#include "HostAddress.h"
#include "player/ZorPlayerEngine.h"
#include "StreamClient.h"

namespace {

const int kPlayers = 100;
// The pools hold kPlayers pairs from the base on.
const unsigned kHighestBase = 65535 - 2 * kPlayers;

}  // namespace

void ClientPorts::UseBase(unsigned short base)
{
    GetZorPlayerEngine()->Init(kPlayers, base);
}

std::string ClientPorts::Check(const std::string& text)
{
    unsigned short port = HostAddress::ParsePort(text);
    // Port 0 and odd ports are refused, as is anything past kHighestBase; "10001", for example, is
    // rejected as odd.
    if (port == 0 || port % 2 != 0 || port > kHighestBase)
        return "expected an even port from 2 to " + std::to_string(kHighestBase) + ", got '" + text + "'";
    return std::string();
}
