// The control connection of a standard RTSP session when it also carries the
// media ("$", channel, 16-bit length, payload), as the receive thread sees
// it. The RTSP layer implements it: while the receive thread is attached it
// is the connection's only reader, and the RTSP answers it comes across stay
// with the link for the request that waits for them.
#ifndef SC_INTERLEAVED_LINK_H
#define SC_INTERLEAVED_LINK_H

#include <cstddef>
#include <cstdint>

class IInterleavedFrameSink {
public:
    // One whole frame; the payload stays valid until the call returns.
    virtual void OnFrame(uint8_t channel, uint8_t* payload, size_t length) = 0;

protected:
    ~IInterleavedFrameSink() = default;
};

class IInterleavedLink {
public:
    virtual ~IInterleavedLink() = default;

    // The socket to wait on for input.
    virtual int Handle() const = 0;
    // From Attach to Detach the receive thread reads the connection, through
    // Pump only; requests then wait for their answers from it.
    virtual void Attach() = 0;
    virtual void Detach() = 0;
    // Reads what has arrived and hands every whole frame to `sink`; false
    // once the connection is closed or its stream cannot be followed.
    virtual bool Pump(IInterleavedFrameSink& sink) = 0;
    // Sends one frame whole; false, with nothing sent, while a request is
    // being written or when the connection is gone.
    virtual bool TrySendFrame(uint8_t channel, const uint8_t* data, size_t length) = 0;
};

#endif
