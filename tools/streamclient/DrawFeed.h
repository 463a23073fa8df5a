// The pictures a player shows, taken from its draw callback (the decoder
// library hands each shown picture as the callback's device context) into a
// FrameMailbox. Registered through the exported player class after the
// open; unregistered when the object goes, after which the callback no
// longer runs.
#ifndef SC_CLI_DRAW_FEED_H
#define SC_CLI_DRAW_FEED_H

class FrameMailbox;

class DrawFeed {
public:
    // False from Active() when the player of `handle` has no decoder port.
    DrawFeed(int handle, FrameMailbox& mailbox);
    ~DrawFeed();
    DrawFeed(const DrawFeed&) = delete;
    DrawFeed& operator=(const DrawFeed&) = delete;

    bool Active() const { return m_active; }

private:
    static void OnDraw(int port, void* dc, int user);

    int m_handle;
    bool m_active = false;
};

#endif
