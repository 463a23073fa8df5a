// Adapts one received stream to one port of the decoder library: takes a
// port on the stream header, feeds it every packet, and forwards the player's
// controls. The decoder port is what the rest of the library calls the play
// channel.
#ifndef SC_ZOR_H264_RENDERER_H
#define SC_ZOR_H264_RENDERER_H

#include <pthread.h>

#include <string>

#include "Export.h"
#include "StreamClient.h"

class CRendoLib;

enum {
    RENDER_PLAYING = 0,
    RENDER_PAUSED = 1,
    RENDER_STOPPED = 2,
};

// Every operation takes m_lock (a recursive mutex), so that a control on a
// host thread never closes or replaces the port while the receive thread
// feeds it in OnPacket. OnPacket gives the lock up while it sleeps between
// attempts at a full decoder buffer. Only decoder calls are made under it.
class SC_EXPORT CZORH264Renderer {
public:
    static constexpr int kHeaderSize = 40;
    // A stream header in SDP form (the description a standard server gives)
    // is taken whole, up to this size.
    static constexpr int kMaxSdpHeader = 16384;
    static constexpr int kMaxBufferSeconds = 5;

    CZORH264Renderer();
    virtual ~CZORH264Renderer();

    CZORH264Renderer(const CZORH264Renderer&) = delete;
    CZORH264Renderer& operator=(const CZORH264Renderer&) = delete;

    virtual int Init(long index, void* hWnd, bool fileMode);
    virtual int Release();
    // A header longer than kHeaderSize (kMaxSdpHeader for an SDP) is refused
    // (-1, nothing changes).
    virtual int OnHeader(const void* header, int length);
    virtual int OnPacket(const void* data, int length);
    virtual int OnBegin();
    virtual int OnRandomBegin();
    virtual int OnPause();
    virtual int OnStop();
    virtual int OnGetCurTime(unsigned long* time);
    virtual int OnChangeRate(int rate);
    virtual int OnSetVolume(unsigned short volume);
    virtual int OnRefreshPlay();
    virtual int OnRegisterDrawFun(DrawCallBack draw, int user);

    int OnSetBufferSize(int seconds);
    int GetPlayChannel();
    int ResetWndHandle(void* hWnd, int index, char* header, int length, bool fileMode);
    int OnOpenSound(bool exclusive);
    int OnCloseSound();
    int OnThrowBFrameNum(unsigned int count);

    int m_channel;
    void* m_hWnd;
    bool m_init;
    char m_header[kHeaderSize];
    int m_headerLen;
    std::string m_sdpHeader;  // the header when it is an SDP
    bool m_fileMode;
    int m_playState;
    int m_bufferSeconds;
    bool m_delayStart;
    unsigned int m_delayStartTick;
    int m_soundMode;
    int m_port;

private:
    bool IsReady() const;
    static bool IsSdp(const void* header, int length);
    void ClosePort();
    int FeedDecoder(const void* data, int length);
    void DelayedStart();
    // Calls a port-only decoder function when ready; its result is ignored.
    int CallWhenReady(int (CRendoLib::*call)(int));

    pthread_mutex_t m_lock;
};

#endif
