// One player: the object behind a handle. Keeps what the host gave it
// (window, callbacks, advise sink, transport choice, user value), owns at most
// one stream source for the URL currently open, keeps the play state, and
// forwards every control to the source under its own lock.
#ifndef SC_ZOR_PLAYER_H
#define SC_ZOR_PLAYER_H

#include <pthread.h>

#include "Export.h"
#include "StreamClient.h"
#include "rtsp/ProtocolProfile.h"

class CRtspSource;

enum {
    PLAYER_OPENED = 0,
    PLAYER_PLAYING = 1,
    PLAYER_PAUSED = 2,
    PLAYER_CLOSED = 3,
};

// Every operation holds m_lock (recursive) for its whole run, the forwarded
// source call included. Lock order: handle lock, m_lock, the source's lock.
class SC_EXPORT CZorPlayer {
public:
    static const int kPathSize = 1024;

    explicit CZorPlayer(int index);
    ~CZorPlayer();

    CZorPlayer(const CZorPlayer&) = delete;
    CZorPlayer& operator=(const CZorPlayer&) = delete;

    // Refused (-1) while PLAYER_OPENED; 0 otherwise.
    int InitPlayer(void* hWnd, IZorClientAdviseSink* sink, DataCallBack dataCallBack, MsgCallBack msgCallBack,
                   int linkMode);
    int InitPlayerNW(void* hWnd, IZorClientAdviseSink* sink, DataCallBackNW dataCallBackNW, MsgCallBack msgCallBack,
                     int linkMode);
    int InitDownload(int* progress, IZorClientAdviseSink* sink, MsgCallBack msgCallBack,
                     ProgressCallBack progressCallBack, int delay, int linkMode);

    // The RTSP profile of the next OpenURL (protocol_profile values); -1 for
    // an unknown profile or while a stream is open, playing or paused.
    int SetProtocol(int profile);
    // Whether the standard profile also sets up the first audio track; -1
    // while a stream is open, playing or paused.
    int SetAudio(bool audio);

    // 0 when the stream (or the download) is open; -1 or the source's result.
    int OpenURL(const char* url, int user);
    int OpenDownload(const char* url, const char* savePath, int user);
    // False only when the last path segment begins with "av_stream" (a live
    // stream); a recording otherwise.
    static bool IsLocalFile(const char* path);

    int Begin();
    int Pause();
    int Resume();
    int RandomBegin(unsigned long seconds);
    int ChangeRate(int rate);
    int GetCurTime(unsigned long* time);
    int SetParameter(char* content, int contentLength, char* reply, int replySize, int* replyLength);
    int SetVolume(unsigned short volume);
    int PTZControl(unsigned int command, int param1, int param2, int param3, int param4);
    int SetVideoParams(int brightness, int contrast, int saturation, int hue);
    int GetVideoParams(int* brightness, int* contrast, int* saturation, int* hue);
    int RefreshPlay();
    int GetHeader(char* buffer, int size);
    int SetBufferSize(int seconds);
    int OpenSound(bool exclusive);
    int CloseSound();
    int ThrowBFrameNum(unsigned int count);
    int RegisterDrawFun(DrawCallBack draw, int user);
    int GetPlayChannel();
    int ResetDataCallBack(DataCallBack dataCallBack);
    int ResetWndHandle(void* hWnd);
    void* GetWndSiteHandle();

    // Both hand the source to its control thread and close the player.
    int Stop();
    int Destroy();

    void* m_hWnd;
    DataCallBack m_dataCallBack;
    DataCallBackNW m_dataCallBackNW;
    IZorClientAdviseSink* m_sink;
    MsgCallBack m_msgCallBack;
    pthread_mutex_t m_lock;
    int m_index;
    int m_user;
    CRtspSource* m_source;
    int m_state;
    int m_linkMode;
    char m_path[kPathSize];
    int m_delay;
    int* m_progress;
    ProgressCallBack m_progressCallBack;
    protocol_choice m_protocol;

private:
    // The part the three initialisations share: refused while opened,
    // otherwise stores the sink, the message callback and the link mode.
    // Called with m_lock held; false when refused.
    bool StoreReporting(IZorClientAdviseSink* sink, MsgCallBack msgCallBack, int linkMode);
    // True when there is a source and m_state is one of `states` (a mask of
    // StateBit values).
    bool Ready(unsigned int states) const;
    bool CameraReady() const;
    // Moves to state `next` when `result` (a source's) is 0; returns it.
    int MoveOn(int result, int next);
    // Parses `url`, keeps its path and `user`; true for a usable rtsp URL.
    bool AcceptUrl(const char* url, int user);
    // Hands a source kept from a failed open to its control thread.
    void DropKeptSource();
    // Creates m_source; false (and no source) when it cannot be made.
    bool CreateSource();
    int AfterInit(int initResult);
};

#endif
