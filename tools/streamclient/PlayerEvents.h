// What a command wants to hear of its player's stream. Called on the
// library's threads: the header on the thread that opens, blocks on the
// receive thread.
#ifndef SC_CLI_PLAYER_EVENTS_H
#define SC_CLI_PLAYER_EVENTS_H

class PlayerEvents {
public:
    virtual void OnHeader(const char* data, int length) = 0;
    virtual void OnBlock(const char* data, int length) = 0;

protected:
    ~PlayerEvents() = default;
};

#endif
