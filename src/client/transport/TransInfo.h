// The media transport of a stream and the record a stream source starts its
// transport wrapper with.
#ifndef SC_TRANS_INFO_H
#define SC_TRANS_INFO_H

enum trans_mode : int {
    TRANS_MODE_UDP = 0,
    TRANS_MODE_TCP = 1,
    TRANS_MODE_MCAST = 2,
};

struct trans_info {
    trans_mode mode;
    unsigned short remote_port;  // server media port, host order
    unsigned short local_port;   // client media port, host order
    unsigned int remote_addr;    // server IPv4 address, network order (0 = unknown)
};

#endif
