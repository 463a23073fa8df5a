// The stream of one player while a URL is open: the control connection and
// its RTSP client, the transport wrapper, the stream header, and the reports
// to the host. Also the download variant of a stream.
//
// Lifetime: always created on the heap. InitFor (or one of its entries Init,
// InitNW, InitDownload) starts the control thread (svc); after Close or
// Destroy the owner forgets the object and that thread deletes it. If the
// initialisation fails, no thread runs and the owner deletes the source
// itself. A source initialised for playback opens by Open, one initialised
// for a download by OpenDownload; the other open is refused.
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
#include "rtsp/AnswerHandler.h"
#include "rtsp/StreamSource.h"
#include "StreamConsumers.h"
#include "transport/TransInfo.h"

class CRtspClient;
class CTransportWrapper;
class CZORH264Renderer;
class CZORURL;
class CStreamEnd;
class CWakeFlag;
class IPortSource;

class SC_EXPORT CRtspSource : public IStreamSource, public IRtspAnswerHandler {
public:
    enum { kHeaderSize = 1024, kDialectBeatMs = 4000 };

    // `ports` lends the media port pairs (null: none, the ports are 0).
    explicit CRtspSource(IPortSource* ports = nullptr);
    ~CRtspSource() override;
    void Discard() override;
    CRtspSource(const CRtspSource&) = delete;
    CRtspSource& operator=(const CRtspSource&) = delete;

    int Init(int index, int user, void* hWnd, IZorClientAdviseSink* sink, DataCallBack dataCallBack,
             MsgCallBack msgCallBack, int linkMode);
    int InitNW(int index, int user, void* hWnd, IZorClientAdviseSink* sink, DataCallBackNW dataCallBackNW,
               MsgCallBack msgCallBack, int linkMode);
    int InitDownload(int* percent, int index, int user, IZorClientAdviseSink* sink, MsgCallBack msgCallBack,
                     ProgressCallBack progress, int delay, int linkMode);

    // The one initialisation; Init, InitNW and InitDownload fill `who`. A
    // download is refused unless linkMode is 0 (TCP).
    int InitFor(const stream_consumers& who, IZorClientAdviseSink* sink, MsgCallBack msgCallBack,
                int linkMode) override;
    // The profile Open speaks; called before Init. Downloads keep the dialect.
    void SetProtocol(const protocol_choice& choice) override;
    int Open(const char* url) override;
    int OpenDownload(const char* url, const char* savePath) override;
    int Close() override;
    int Destroy() override;
    std::shared_ptr<CStreamEnd> Ending() const override { return m_end; }
    int Teardown();
    int ReleasePort();
    int Setup();
    int InitNetworks();

    // RTSP controls: synchronous exchanges under m_lock; -1 without a client.
    int Begin() override;
    int RandomBegin(unsigned long seconds) override;
    int Pause() override;
    int Resume() override;
    int ChangeRate(int scale) override;
    int PTZControl(unsigned int command, int param1, int param2, int param3, int param4) override;
    int SetVideoParams(int brightness, int contrast, int saturation, int hue) override;
    int GetVideoParams(int* brightness, int* contrast, int* saturation, int* hue) override;
    int SetParameter(char* content, int contentLength, char* reply, int replySize, int* replyLength) override;
    int HeartBeat();

    // Renderer controls: -1 without a wrapper or a renderer.
    int SetVolume(unsigned short volume) override;
    int RefreshPlay() override;
    int RegisterDrawFun(DrawCallBack draw, int user) override;
    int GetCurTime(unsigned long* time) override;
    int GetPlayChannel() override;
    int SetBufferSize(int seconds) override;
    int CloseSound() override;
    int OpenSound(bool exclusive) override;
    int ThrowBFrameNum(unsigned int count) override;

    int ResetDataCallBack(DataCallBack dataCallBack) override;
    int ResetWndHandle(void* hWnd) override;
    int GetHeader(char* buffer, int size) override;
    bool IsLocalFile(const char* url);

    // The RTSP client's answer handler: called on the requesting thread,
    // with m_lock held.
    unsigned int SetFileSize(unsigned int size) override;
    int OnSetup(void* body, int length, int timestamp) override;
    int OnOpenDownload(void* body, int length, int fileSize) override;
    int OnBegin() override;
    int OnRandomBegin() override;
    int OnPause() override;
    int OnChangeRate(int step) override;
    int OnTreardown();
    int OnOpenFailed() override;
    int OnDisconnect() override;

    // The control thread: heartbeats, then deletes the source once stopped.
    static void* svc(void* source);
    // One beat of the control thread after a wait of `period` ms: the
    // dialect's heartbeat or the standard session's keep-alive. Skipped when
    // the period changed meanwhile (the profile was chosen).
    void Beat(unsigned int period);
    unsigned int BeatPeriodMs() const { return m_beatPeriodMs.load(); }

    CRtspClient* m_client;
    CTransportWrapper* m_transport;
    // The renderer adapter of playback: the wrapper owns it, and it lives as
    // long as m_transport is set.
    CZORH264Renderer* m_renderer;
    trans_info m_transInfo;
    char m_header[kHeaderSize];
    int m_headerLen;
    CZORURL* m_urlInfo;
    int m_index;
    int m_user;
    // Stop flag of the control thread, shared with it (see CWakeFlag).
    std::shared_ptr<CWakeFlag> m_stop;
    // The control and receive threads, for a stopper that waits for them.
    std::shared_ptr<CStreamEnd> m_end;
    // Recursive lock held for every RTSP exchange (SETUP with its handlers,
    // controls, heartbeat, TEARDOWN). Taken after the player's lock; the
    // host's callbacks run inside it.
    pthread_mutex_t m_lock;
    IZorClientAdviseSink* m_sink;
    MsgCallBack m_msgCallBack;
    char m_savedHeader[kHeaderSize];
    int m_savedHeaderLen;
    unsigned int m_lastBeat;
    int m_threadResult;
    char m_dlPath[kHeaderSize];
    unsigned int m_fileSize;

private:
    int StoreCommon(const stream_consumers& who, IZorClientAdviseSink* sink, MsgCallBack msgCallBack, int linkMode);
    int StartThread();
    bool Acceptable(const stream_consumers& who, int linkMode) const;
    // Playback with the size callback: its media ports are 1000 above the pool's.
    bool NWPorts() const { return m_consumers.kind == CONSUME_PLAY_NW; }
    bool HostTakesData() const { return m_consumers.data != nullptr || m_consumers.dataNW != nullptr; }
    bool ParseUrl(const char* url);
    unsigned short TakePort();
    void ReturnPort();
    // Stops a started wrapper (its thread deletes it) or deletes an unstarted
    // one; either way the source forgets it.
    void DropTransport();
    bool AttachRenderer();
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
    // Who takes the stream (window, data callbacks, download progress), as
    // InitFor was given it; the data callback may be replaced later.
    stream_consumers m_consumers;
    IPortSource* m_ports;      // not owned
};

#endif
