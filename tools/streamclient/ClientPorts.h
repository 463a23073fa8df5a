// The local ports the player receives media on. The library hands out port
// pairs from 10000 up (passing over pairs that are in use); --client-port
// moves the pool's base, before the library is initialised.
#ifndef SC_CLI_CLIENT_PORTS_H
#define SC_CLI_CLIENT_PORTS_H

#include <string>

class ClientPorts {
public:
    // Makes `base` the first port pair of the library's pools. Only before
    // InitStreamClientLib, which keeps pools made earlier.
    static void UseBase(unsigned short base);
    // A CLI11 check of a --client-port value: "" when usable, else the reason.
    static std::string Check(const std::string& text);
};

#endif
