// The local UDP ports the player receives media on. The library hands out
// port pairs from 10000 up in every process, so two programs on one machine
// would collide; the pool's base is chosen here instead, before the library
// is initialised: a given even port, or the first free pair from 10000.
#ifndef SC_CLI_CLIENT_PORTS_H
#define SC_CLI_CLIENT_PORTS_H

#include <string>

class ClientPorts {
public:
    static const unsigned short kDefaultBase = 10000;

    // The first even port from `from` whose pair is free for UDP now; 0 when none.
    static unsigned short FirstFreePair(unsigned short from);
    // Makes `base` the first port pair of the library's pools. Only before
    // InitStreamClientLib, which keeps pools made earlier.
    static void UseBase(unsigned short base);
    // A CLI11 check of a --client-port value: "" when usable, else the reason.
    static std::string Check(const std::string& text);
};

#endif
