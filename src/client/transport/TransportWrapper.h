// The media half of one player's stream: an RTP session on the negotiated
// ports and the receive thread that hands every block, exactly as received,
// to the renderer adapter, the host's data callbacks and a download file.
#ifndef SC_TRANSPORT_WRAPPER_H
#define SC_TRANSPORT_WRAPPER_H

#include <stdio.h>

#include <atomic>
#include <memory>

#include "Export.h"
#include "net/SocketFd.h"
#include "StreamClient.h"
#include "transport/MediaConsumer.h"
#include "StreamConsumers.h"
#include "transport/StdMediaReceiver.h"
#include "transport/TransInfo.h"

class CRtpSession;
class CStreamEnd;

// Lifetime: construct, then exactly one start: Start (or one of its entries
// Initialize, InitializeNW, InitDownload) or InitializeStandard. When that
// fails no thread exists and the caller deletes the wrapper. Once it
// succeeded the receive thread owns the wrapper: after Stop() the caller
// forgets the pointer and the thread releases the session and the renderer
// and lets the wrapper go. Stop() on a wrapper whose thread never started
// lets it go at once, so Stop() always ends the caller's ownership. A
// progress report put off until the host thread leaves the library (see
// CHostCalls) holds the wrapper too; the last holder deletes it.
//
// The receive thread takes no lock. The fields other threads change while it
// runs (stop flag, callbacks, window, file size, downloaded count) are atomic
// and read afresh on every pass.
class SC_EXPORT CTransportWrapper : private IMediaBlockSink {
public:
    // Stream-data type of every block delivered by the receive thread.
    static constexpr int kMediaBlock = 1;

    CTransportWrapper();
    virtual ~CTransportWrapper();

    CTransportWrapper(const CTransportWrapper&) = delete;
    CTransportWrapper& operator=(const CTransportWrapper&) = delete;

    // Playback: renderer adapter (fed while hWnd is set) and DataCallBack.
    int Initialize(int index, int user, void* hWnd, DataCallBack dataCallBack, trans_info* info);
    // Playback with the callback that also carries the file size; -1 when
    // neither a window nor a callback is given.
    int InitializeNW(int index, int user, void* hWnd, DataCallBackNW dataCallBackNW, trans_info* info);
    // Playback of a standard RTSP session: the receiver brings the tracks
    // and their sockets (or the interleaved control connection); the video
    // track's packets go to the renderer, every track's to the callbacks.
    // `who` is a playback's record (window and both data callbacks).
    int InitializeStandard(const stream_consumers& who, std::unique_ptr<CStdMediaReceiver> media);
    // Starts the stream for `who` on the negotiated ports of `info`:
    // playback (`path` unused), or a download that writes every block to the
    // file at `path` (created or truncated). Initialize, InitializeNW and
    // InitDownload are entries to it.
    int Start(const stream_consumers& who, const trans_info* info, const char* path);
    // Download: every block goes to the file at `path` (created or truncated),
    // with progress through `progress` and `*percent`.
    int InitDownload(char* path, int* percent, int index, int user, ProgressCallBack progress, int delay,
                     trans_info* info);

    // The stream whose threads include the receive thread; set before the
    // thread starts, which Expects, Attaches to and Leaves it.
    void SetStreamEnd(std::shared_ptr<CStreamEnd> end);
    // Ends the receive thread and hands the wrapper to it; returns at once.
    int Stop();
    int ResetDataCallBack(DataCallBack dataCallBack);
    // Hands the wrapper the renderer adapter, fed with every block while a
    // window is set; owned from then on. Before Initialize / InitializeNW.
    void SetRenderer(IMediaConsumer* renderer);
    // Feeds the renderer while `hWnd` is set (null stops it); the renderer
    // itself is moved to the window by its owner above.
    int ResetWndHandle(void* hWnd);
    int SetFileSize(unsigned int size);
    // Stops and deletes the renderer, closes and deletes the session and
    // closes the download file. Safe to call more than once.
    int ReleaseSource();

    // Adds `bytes` to the downloaded count and reports the progress to the
    // host (percentage pointer and progress callback). The receive thread
    // calls it per block; a download source may call it for bytes it accounts
    // for itself. Returns the percentage reported.
    int AddDownloaded(unsigned int bytes);

    // The receive thread's function; the argument is the wrapper.
    static void* svcTrans(void* wrapper);

    trans_info m_transInfo;
    std::atomic<bool> m_stop;
    int m_index;
    int m_user;
    IMediaConsumer* m_renderer;  // the renderer adapter, owned; none for a download
    CRtpSession* m_rtpSession;
    std::atomic<void*> m_wnd;
    std::atomic<DataCallBack> m_dataCallBack;
    std::atomic<DataCallBackNW> m_dataCallBackNW;
    std::atomic<int> m_threadResult;
    std::atomic<unsigned int> m_fileSize;
    std::atomic<unsigned int> m_downloaded;
    int m_dlDelay;
    ProgressCallBack m_dlProgress;
    int* m_dlPercent;
    FILE* m_dlFile;

private:
    int StartDownload(const stream_consumers& who, const trans_info* info, const char* path);
    // Playback start shared by the two playback kinds.
    int StartPlayback(const stream_consumers& who, const trans_info* info, const char* openFailed,
                      const char* connectFailed);
    void TakeHandle(const stream_consumers& who);
    int OpenSession(const char* openFailed, const char* connectFailed);
    int StartThread();
    void Receive();
    void Deliver(char* data, int length, bool video = true);
    void OnMediaBlock(char* data, int length, bool video) override;
    void WriteDownload(const char* data, int length);
    // Waits up to `ms` milliseconds (-1: no limit) for Stop; true once stopped.
    bool WaitForStop(int ms);

    // Reports the downloaded count to the host until no report is due; see
    // AddDownloaded.
    void ReportProgress();
    void ReportOnce();
    // Drops one hold on the wrapper; the last deletes it.
    void Release();

    // Progress reports reach the host one at a time and never decrease, with
    // no lock: the receive thread must never wait for a host thread, whose
    // callbacks may hold the player while the first report is made. The
    // thread that sets m_reporting reports the latest count for every report
    // due; any other thread adds its report to m_reportsDue and leaves.
    std::atomic<bool> m_reporting;
    std::atomic<unsigned int> m_reportsDue;
    std::atomic<int> m_holds;  // the owner (caller, then thread) and put-off reports
    std::unique_ptr<CStdMediaReceiver> m_stdMedia;  // the standard profile's media, or null
    int m_mediaFd;     // the media socket, read by the thread and woken by Stop; -1: none
    std::shared_ptr<CStreamEnd> m_end;
    CSocketFd m_wakeFd;  // eventfd written by Stop; none before a thread is started
    bool m_started;    // the receive thread runs and owns the wrapper
};

#endif
