// The stream of one player while a URL is open: the control connection and
// its RTSP client, the transport wrapper, the stream header, and the reports
// to the host. Also the download variant of a stream.
//
// Lifetime: always created on the heap. Init / InitNW / InitDownload start
// the control thread (svc); after Close or Destroy the owner forgets the
// object and that thread deletes it. If the initialisation fails, no thread
// runs and the owner deletes the source itself.
#ifndef SC_RTSP_SOURCE_H
#define SC_RTSP_SOURCE_H

#include <pthread.h>

#include <atomic>
#include <memory>
#include <string>

#include "Export.h"
#include "StreamClient.h"
#include "rtsp/ProtocolProfile.h"
#include "rtsp/StdSession.h"
#include "transport/TransInfo.h"

class CRtspClient;
class CTransportWrapper;
class CZORH264Renderer;
class CZORURL;
class CWakeFlag;

class SC_EXPORT CRtspSource {
public:
    enum { kHeaderSize = 1024, kDialectBeatMs = 4000 };

    CRtspSource();
    ~CRtspSource();
    CRtspSource(const CRtspSource&) = delete;
    CRtspSource& operator=(const CRtspSource&) = delete;

    int Init(int index, int user, void* hWnd, IZorClientAdviseSink* sink, DataCallBack dataCallBack,
             MsgCallBack msgCallBack, int linkMode);
    int InitNW(int index, int user, void* hWnd, IZorClientAdviseSink* sink, DataCallBackNW dataCallBackNW,
               MsgCallBack msgCallBack, int linkMode);
    int InitDownload(int* percent, int index, int user, IZorClientAdviseSink* sink, MsgCallBack msgCallBack,
                     ProgressCallBack progress, int delay, int linkMode);

    // The profile Open speaks; called before Init. Downloads keep the dialect.
    void SetProtocol(const protocol_choice& choice);
    int Open(const char* url);
    int OpenDownload(const char* url, const char* savePath);
    int Close();
    int Destroy();
    int Teardown();
    int ReleasePort();
    int Setup();
    int InitNetworks();

    // RTSP controls: synchronous exchanges under m_lock; -1 without a client.
    int Begin();
    int RandomBegin(unsigned long seconds);
    int Pause();
    int Resume();
    int ChangeRate(int scale);
    int PTZControl(unsigned int command, int param1, int param2, int param3, int param4);
    int SetVideoParams(int brightness, int contrast, int saturation, int hue);
    int GetVideoParams(int* brightness, int* contrast, int* saturation, int* hue);
    int SetParameter(char* content, int contentLength, char* reply, int replySize, int* replyLength);
    int HeartBeat();

    // Renderer controls: -1 without a wrapper or a renderer.
    int SetVolume(unsigned short volume);
    int RefreshPlay();
    int RegisterDrawFun(DrawCallBack draw, int user);
    int GetCurTime(unsigned long* time);
    int GetPlayChannel();
    int SetBufferSize(int seconds);
    int CloseSound();
    int OpenSound(bool exclusive);
    int ThrowBFrameNum(unsigned int count);

    int ResetDataCallBack(DataCallBack dataCallBack);
    int ResetWndHandle(void* hWnd);
    int GetHeader(char* buffer, int size);
    unsigned int SetFileSize(unsigned int size);
    bool IsLocalFile(const char* url);

    // Handlers called by the RTSP client, on the requesting thread, with
    // m_lock held.
    int OnSetup(void* body, int length, int timestamp);
    int OnOpenDownload(void* body, int length, int fileSize);
    int OnBegin();
    int OnRandomBegin();
    int OnPause();
    int OnChangeRate(int step);
    int OnTreardown();
    int OnOpenFailed();
    int OnDisconnect();

    // The control thread: heartbeats, then deletes the source once stopped.
    static void* svc(void* source);
    // One beat of the control thread after a wait of `period` ms: the
    // dialect's heartbeat or the standard session's keep-alive. Skipped when
    // the period changed meanwhile (the profile was chosen).
    void Beat(unsigned int period);
    unsigned int BeatPeriodMs() const { return m_beatPeriodMs.load(); }

    CRtspClient* m_client;
    CTransportWrapper* m_transport;
    trans_info m_transInfo;
    char m_header[kHeaderSize];
    int m_headerLen;
    CZORURL* m_urlInfo;
    int m_index;
    int m_user;
    // Stop flag of the control thread, shared with it (see CWakeFlag).
    std::shared_ptr<CWakeFlag> m_stop;
    // Recursive lock held for every RTSP exchange (SETUP with its handlers,
    // controls, heartbeat, TEARDOWN). Taken after the player's lock; the
    // host's callbacks run inside it.
    pthread_mutex_t m_lock;
    void* m_hWnd;
    DataCallBack m_dataCallBack;
    DataCallBackNW m_dataCallBackNW;
    IZorClientAdviseSink* m_sink;
    MsgCallBack m_msgCallBack;
    char m_savedHeader[kHeaderSize];
    int m_savedHeaderLen;
    unsigned int m_lastBeat;
    int m_threadResult;
    int m_dlDelay;
    ProgressCallBack m_dlProgress;
    int* m_dlPercent;
    char m_dlPath[kHeaderSize];
    unsigned int m_fileSize;

private:
    int StoreCommon(int index, int user, IZorClientAdviseSink* sink, MsgCallBack msgCallBack, int linkMode);
    int StartThread();
    bool ParseUrl(const char* url);
    unsigned short TakePort();
    void ReturnPort();
    // Stops a started wrapper (its thread deletes it) or deletes an unstarted
    // one; either way the source forgets it.
    void DropTransport();
    bool StartRenderer(void* body, int length);
    void DeliverHeader(void* body, int length);
    void KeepHeader(char* dest, int* destLen, const void* body, int length);
    void ReportOpened(int timestamp, bool withTimestamp);
    void ReportOpenFailed();
    // One report, made once no lock of ours is held: `onSink` on the sink,
    // then `message` with `param` on the message callback.
    void Report(void (*onSink)(IZorClientAdviseSink*), int message, int param);
    bool StatusOk() const;
    bool RendererReady() const;
    int ConnectControl(int fd);
    int PrepareControl(int fd);
    // Opening steps shared by playback and download: the control connection
    // (on failure: the line, the wrapper dropped, the open-failed report),
    // and the result of the SETUP exchange.
    bool ConnectForOpen(const char* failedLine);
    int EndOpen(int result);

    // Standard profile (RtspSourceStandard.cpp).
    int SetupStandard();
    bool ConnectStandard();
    int FallBackToDialect();
    int StartStandardMedia();
    int FailStandard(const char* line);
    // A standard control's result, with the renderer step after a 200.
    int AfterStandard(int result, int (CZORH264Renderer::*step)());
    void HandHeaderToHost(const char* header, int length);
    // The stream header as kept: the dialect's, or the standard session's SDP.
    void KeptHeader(const char*& header, int& length);

    // The dialect's SETUP on the connected client.
    int SendDialectSetup();
    // A connected control socket (-1 on failure, its step printed), and a
    // new client on it.
    int ConnectSocket();
    int AdoptControl(int fd);

    protocol_choice m_protocol;
    std_session_params m_stdParams;       // the URL's parts for the standard profile
    std::unique_ptr<CStdSession> m_std;   // the standard session, when one runs
    std::atomic<unsigned int> m_beatPeriodMs;
    bool m_transportStarted;   // the wrapper runs its receive thread
    bool m_openFailed;         // the open-failed report went out during this open
    bool m_portTaken;          // a pool port is held for this source
};

#endif
