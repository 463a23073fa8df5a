/**
 * \file player/ZorPlayer.h
 * \brief The exported player class: the object behind a handle.
 */
#ifndef SC_ZOR_PLAYER_H
#define SC_ZOR_PLAYER_H

#include <pthread.h>

#include <memory>

#include "Export.h"
#include "StreamClient.h"
#include "rtsp/ProtocolProfile.h"

class CStreamEnd;
class IStreamSource;
struct stream_consumers;

/** States of a player (CZorPlayer::m_state). */
enum {
    PLAYER_OPENED = 0,  /**< a stream or download is open, not playing */
    PLAYER_PLAYING = 1, /**< playing */
    PLAYER_PAUSED = 2,  /**< paused */
    PLAYER_CLOSED = 3,  /**< no stream open: new, stopped, or its open failed */
};

/**
 * \brief One player: the object behind a handle.
 *
 * Keeps what the host gave it (window, callbacks, advise sink, transport
 * choice, user value), owns at most one stream source for the URL currently
 * open, keeps the play state, and forwards every control to the source.
 *
 * Hosts reach it through GetZorPlayerEngine(): CZorPlayerEngine::CreatePlayer()
 * makes one on a new handle, CZorPlayerEngine::GetPlayer() finds the one
 * behind a handle of StreamClient_CreatePlayer(). The flat functions cover
 * playback; the operations only reachable here are the download
 * (InitDownload(), OpenDownload()), the data callback with the file size
 * (InitPlayerNW()), the start-up buffer time (SetBufferSize()), the draw
 * callback (RegisterDrawFun()) and SET_PARAMETER requests (SetParameter()).
 *
 * Results are 0 for success and -1 for a refusal or failure (the flat
 * functions turn some of these 0s into 1s). Each operation holds the
 * player's lock (recursive) for its whole run, the request exchange with the
 * server included, and runs the host's callbacks after releasing it; the
 * time limits are those of the flat function of the same name. The class
 * does not take the flat API's handle lock: calls from several threads are
 * safe, but nothing may use the player once CZorPlayerEngine::DestroyPlayer()
 * or the flat StreamClient_Stop() / StreamClient_Destroy() has freed it.
 */
class SC_EXPORT CZorPlayer {
public:
    /** Size of #m_path: URL paths of this length or longer are refused. */
    static const int kPathSize = 1024;

    /**
     * \brief A closed player with no callbacks; made by
     * CZorPlayerEngine::CreatePlayer(), which hosts use instead.
     * \param index the player's handle
     */
    explicit CZorPlayer(int index);
    /** Its stream must have been stopped or destroyed before. */
    ~CZorPlayer();

    CZorPlayer(const CZorPlayer&) = delete;
    CZorPlayer& operator=(const CZorPlayer&) = delete;

    /**
     * \brief Sets the window, callbacks and link mode for the next open
     * (StreamClient_CreatePlayer() does this for a new player).
     *
     * Accepted in every state but opened; a stream already open keeps what
     * it was opened with.
     * \param hWnd         the window, or null (see StreamClient_CreatePlayer())
     * \param sink         the advise sink, or null
     * \param dataCallBack the data callback, or null
     * \param msgCallBack  the message callback, or null
     * \param linkMode     0 media over TCP; any other value over UDP
     * \return 0; -1 while opened
     */
    int InitPlayer(void* hWnd, IZorClientAdviseSink* sink, DataCallBack dataCallBack, MsgCallBack msgCallBack,
                   int linkMode);
    /**
     * \brief As InitPlayer(), with the data callback that also carries the
     * file size the server announced.
     *
     * Once given, this callback takes the place of the DataCallBack for every
     * later open of the player. Such a player takes its media ports 1000
     * above the pool's (11000..11199). An open fails when neither a window
     * nor this callback is given.
     * \param hWnd           the window, or null
     * \param sink           the advise sink, or null
     * \param dataCallBackNW the data callback with the file size
     * \param msgCallBack    the message callback, or null
     * \param linkMode       0 media over TCP; any other value over UDP
     * \return 0; -1 while opened
     */
    int InitPlayerNW(void* hWnd, IZorClientAdviseSink* sink, DataCallBackNW dataCallBackNW, MsgCallBack msgCallBack,
                     int linkMode);
    /**
     * \brief Prepares the player for a download (OpenDownload()).
     *
     * Accepted in every state but opened.
     * \param progress         receives the percentage with every progress
     *                         report, or null; it is written on the receive
     *                         thread and must stay valid until a moment after
     *                         the player is stopped
     * \param sink             the advise sink, or null
     * \param msgCallBack      the message callback, or null (one of the two
     *                         must be given)
     * \param progressCallBack the progress callback, or null
     * \param delay            sent to the server as the `Delay` value
     * \param linkMode         must be 0: a download runs over TCP only (any
     *                         other value makes OpenDownload() fail)
     * \return 0; -1 while opened
     */
    int InitDownload(int* progress, IZorClientAdviseSink* sink, MsgCallBack msgCallBack,
                     ProgressCallBack progressCallBack, int delay, int linkMode);

    /**
     * \brief Chooses the RTSP profile of the next OpenURL(): 0 the dialect,
     * 1 standard, 2 automatic (see StreamClient_SetProtocol()).
     * \param profile 0, 1 or 2
     * \return 0; -1 for another profile or while opened, playing or paused
     */
    int SetProtocol(int profile);
    /**
     * \brief Whether the standard profile also sets up the first audio track
     * (its RTP packets go to the data callbacks, not to the decoder).
     * \param audio true to set up the audio track too; false (the default)
     *              for the video track only
     * \return 0; -1 while opened, playing or paused
     */
    int SetAudio(bool audio);

    /**
     * \brief Opens a stream; StreamClient_OpenURL() without the handle lock
     * and with 0 for success.
     *
     * Allowed when closed (a source kept from a failed open is dropped
     * first). Reports and time limits as StreamClient_OpenURL().
     * \param url  `rtsp://HOST[:PORT]/PATH`
     * \param user handed to the data callbacks
     * \return 0 when the stream is open (the player is then opened); -1
     *         otherwise
     */
    int OpenURL(const char* url, int user);
    /**
     * \brief Starts downloading a recording into a local file.
     *
     * Allowed when closed, after InitDownload(). Connects, sends a SETUP with
     * `Download:1` and `Delay:<delay>`, creates or truncates `savePath`, and
     * starts the receive thread, which writes every media block to the file
     * (the SETUP answer's body is not written, but counts as downloaded).
     * Reports, on this thread after the locks are released: OnOpenResult(1)
     * and message 2 with 1 (no message 1), then the first progress report;
     * or OnOpenResult(0) and message 2 with 0. Later progress reports come
     * from the receive thread. Reaching the file size stops nothing: Stop()
     * ends the download, and the receive thread closes the file right after.
     * Blocks as StreamClient_OpenURL().
     * \param url      `rtsp://HOST[:PORT]/PATH` of the recording
     * \param savePath the local file, shorter than 1024 characters
     * \param user     the player's user value
     * \return 0 when the download runs (the player is then opened); -1 on a
     *         player that is not closed, a bad URL or path, a link mode
     *         other than 0, a failed connection, a refused or unanswered
     *         SETUP, or a file that cannot be created
     */
    int OpenDownload(const char* url, const char* savePath, int user);
    /**
     * \brief Whether a URL path names a recording.
     * \param path a URL path
     * \return false only when its last segment begins with `av_stream` (a
     *         live stream); true otherwise, also for null or a path without
     *         a slash
     */
    static bool IsLocalFile(const char* path);

    /**
     * \brief StreamClient_Play(): PLAY from the beginning; opened to playing.
     * \return 0 on success; -1 otherwise (a refusal also writes a failure
     *         line)
     */
    int Begin();
    /** \brief StreamClient_Pause(): playing to paused. \return 0 on success; -1 otherwise */
    int Pause();
    /** \brief StreamClient_Resume(): paused to playing. \return 0 on success; -1 otherwise */
    int Resume();
    /**
     * \brief StreamClient_RandomPlay(): play from a position while playing
     * or paused.
     * \param seconds the position from the start of the recording
     * \return 0 on success; -1 otherwise
     */
    int RandomBegin(unsigned long seconds);
    /**
     * \brief StreamClient_ChangeRate(): ask for a play rate while playing.
     * \param rate the scale to ask for
     * \return 0 on success; -1 otherwise
     */
    int ChangeRate(int rate);
    /**
     * \brief The decoder's played time while playing, with a window.
     * \param time receives the played time in milliseconds (the flat
     *             StreamClient_GetCurTime() converts it to 1/64 s)
     * \return 0 on success; -1 otherwise (`*time` untouched)
     */
    int GetCurTime(unsigned long* time);
    /**
     * \brief Sends a SET_PARAMETER request with a body of
     * `Content-type: text/parameters`, while playing.
     *
     * Blocks for one request exchange (see StreamClient.h); the whole
     * request must fit in 1023 bytes.
     * \param content       the body
     * \param contentLength its length; 0 sends no body
     * \param reply         receives the answer's body when it fits in
     *                      `replySize` bytes (not NUL-terminated); a longer
     *                      body is dropped and the result is still 0
     * \param replySize     the size of `reply`
     * \param replyLength   receives the length of the body copied, or null
     * \return 0 when the server accepted it; -1 on a player that is not
     *         playing, a negative length, a null `content` with a length, a
     *         request too long, or a failed or refused request
     */
    int SetParameter(char* content, int contentLength, char* reply, int replySize, int* replyLength);
    /**
     * \brief StreamClient_SetVolume().
     * \param volume passed to the decoder unchanged
     * \return 0 on success; -1 otherwise
     */
    int SetVolume(unsigned short volume);
    /**
     * \brief StreamClient_PTZControl(): a camera command while playing a
     * live stream.
     * \param command the camera's command code
     * \param param1  first parameter
     * \param param2  second parameter
     * \param param3  third parameter
     * \param param4  fourth parameter
     * \return 0 on success; -1 otherwise
     */
    int PTZControl(unsigned int command, int param1, int param2, int param3, int param4);
    /**
     * \brief StreamClient_SetVideoParams() without the 0..255 check.
     * \param brightness brightness
     * \param contrast   contrast
     * \param saturation saturation
     * \param hue        hue
     * \return 0 on success; -1 otherwise
     */
    int SetVideoParams(int brightness, int contrast, int saturation, int hue);
    /**
     * \brief StreamClient_GetVideoParams().
     * \param brightness receives the brightness, or null
     * \param contrast   receives the contrast, or null
     * \param saturation receives the saturation, or null
     * \param hue        receives the hue, or null
     * \return 0 on success; -1 otherwise (outputs untouched)
     */
    int GetVideoParams(int* brightness, int* contrast, int* saturation, int* hue);
    /** \brief StreamClient_RefreshPlay(). \return 0 on success; -1 otherwise */
    int RefreshPlay();
    /**
     * \brief StreamClient_GetHeader().
     * \param buffer receives the header
     * \param size   the size of `buffer`
     * \return the header's length; -1 otherwise
     */
    int GetHeader(char* buffer, int size);
    /**
     * \brief Sets the start-up buffer time: the decoder starts (again)
     * `seconds` after the first media block that arrives after this call.
     *
     * Needs an open stream with a window. Called between the open and
     * Begin(), it delays the start of the picture by that time.
     * \param seconds 0..5
     * \return 0 on success; -1 for a value outside 0..5, no stream or no
     *         window
     */
    int SetBufferSize(int seconds);
    /**
     * \brief StreamClient_OpenSound().
     * \param exclusive this player's sound only (true) or shared (false)
     * \return 0 on success; -1 otherwise
     */
    int OpenSound(bool exclusive);
    /** \brief StreamClient_CloseSound(). \return 0 on success; -1 otherwise */
    int CloseSound();
    /**
     * \brief StreamClient_ThrowBFrameNum().
     * \param count B-frames to skip, passed to the decoder unchanged
     * \return 0 on success; -1 otherwise
     */
    int ThrowBFrameNum(unsigned int count);
    /**
     * \brief Registers a draw callback with the decoder port of this player.
     *
     * The decoder library calls it on its own thread (see DrawCallBack).
     * Needs an open stream with a window; a new open needs a new
     * registration.
     * \param draw the callback, passed to the decoder unchanged
     * \param user handed to every call of it
     * \return 0 on success; -1 on no stream, no window or a decoder that
     *         refused it
     */
    int RegisterDrawFun(DrawCallBack draw, int user);
    /**
     * \brief The decoder port of the open stream (StreamClient_GetPlayPort()).
     * \return the port; -1 without a stream or a window
     */
    int GetPlayChannel();
    /**
     * \brief StreamClient_ResetDataCallBack(): kept for the next open in
     * every case.
     * \param dataCallBack the new callback, or null
     * \return 0 when an open stream uses it now; -1 without a stream
     */
    int ResetDataCallBack(DataCallBack dataCallBack);
    /**
     * \brief StreamClient_ResetWndHandle(); the window is kept only when a
     * stream is open.
     * \param hWnd the new window, or null
     * \return 0 on success; -1 without a stream
     */
    int ResetWndHandle(void* hWnd);
    /** \brief The player's window. \return #m_hWnd */
    void* GetWndSiteHandle();

    /**
     * \brief StreamClient_Stop() without freeing the handle: TEARDOWN, then
     * the stream's threads end on their own; the player is closed.
     *
     * A source kept from a failed open is dropped as well, but the call
     * still returns -1.
     * \return 0 when an open stream was stopped; -1 when closed
     */
    int Stop();
    /**
     * \brief StreamClient_Destroy() without freeing the handle: no TEARDOWN;
     * the player is closed.
     * \return 0 when there was a stream (also one kept from a failed open);
     *         -1 otherwise
     */
    int Destroy();
    /**
     * \brief The threads of the stream the last Stop() or Destroy() ended,
     * handed over once: a caller that holds no lock of the player waits on
     * them for the stream's last host call.
     * \return the threads; null when no stream was ended since
     */
    std::shared_ptr<CStreamEnd> TakeEnding();

    /// Makes the stream source of each open; null when it cannot be made.
    typedef IStreamSource* (*SourceFactory)();
    /**
     * \brief Replaces how every player makes its stream sources (null: the
     * library's own, an RTSP source on the engine's port pools). For tests.
     * \param factory the maker of sources, or null for the library's own
     */
    static void SetSourceFactory(SourceFactory factory);

    void* m_hWnd;                        ///< the window for the next open (null: none)
    DataCallBack m_dataCallBack;         ///< the data callback for the next open
    DataCallBackNW m_dataCallBackNW;     ///< when set, used instead of #m_dataCallBack
    IZorClientAdviseSink* m_sink;        ///< the advise sink, not owned
    MsgCallBack m_msgCallBack;           ///< the message callback
    pthread_mutex_t m_lock;              ///< recursive; held by every operation
    int m_index;                         ///< the player's handle, fixed
    int m_user;                          ///< the user value of the last open
    IStreamSource* m_source;             ///< the open stream, or null
    std::shared_ptr<CStreamEnd> m_ending;  ///< threads of the stream last ended
    int m_state;                         ///< PLAYER_OPENED, PLAYER_PLAYING, PLAYER_PAUSED or PLAYER_CLOSED
    int m_linkMode;                      ///< 0 media over TCP, other values over UDP
    char m_path[kPathSize];              ///< the path of the last URL opened, NUL-terminated
    int m_delay;                         ///< the download's `Delay` value
    int* m_progress;                     ///< where a download's percentage is written, or null
    ProgressCallBack m_progressCallBack; ///< the download's progress callback
    protocol_choice m_protocol;          ///< the profile and audio choice for the next open

private:
    // The part the three initialisations share (ZorPlayer.cpp).
    template <class Store>
    int Prepare(IZorClientAdviseSink* sink, MsgCallBack msgCallBack, int linkMode, Store store);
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
    int EndStream(int (IStreamSource::*stop)());
    // Creates m_source; false (and no source) when it cannot be made.
    bool CreateSource();
    // Who takes a playback's stream, from what the host initialised.
    stream_consumers PlaybackConsumers() const;
    int StartSource(const stream_consumers& who);
};

#endif
