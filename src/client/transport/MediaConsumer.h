// What the receive thread feeds besides the host's callbacks: the renderer
// adapter implements it, so the transport needs nothing from above it. A
// wrapper owns the consumer it is given and deletes it after the stream ends.
#ifndef SC_MEDIA_CONSUMER_H
#define SC_MEDIA_CONSUMER_H

class IMediaConsumer {
public:
    virtual ~IMediaConsumer() {}
    // One block exactly as received; called on the receive thread.
    virtual int OnPacket(const void* data, int length) = 0;
    // The stream has ended; called once, before the consumer is deleted.
    virtual int OnStop() = 0;
};

#endif
