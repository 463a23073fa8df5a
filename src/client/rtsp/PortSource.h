// Where a stream source takes its media port pairs from and gives them back
// to: the player engine's pools, handed to the source when it is made, so
// that the session layer needs nothing from the player above it. A port of 0
// means the pool was empty.
#ifndef SC_PORT_SOURCE_H
#define SC_PORT_SOURCE_H

class IPortSource {
public:
    virtual unsigned short GetTcpPort() = 0;
    virtual unsigned short GetUdpPort() = 0;
    virtual int ReleaseTcpPort(unsigned short port) = 0;
    virtual int ReleaseUdpPort(unsigned short port) = 0;

protected:
    ~IPortSource() {}
};

#endif
