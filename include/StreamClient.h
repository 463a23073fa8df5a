/**
 * \file StreamClient.h
 * \brief Stream-media client library: flat player functions, host callback
 * types, the advise-sink interface and the management client functions.
 *
 * A host initialises the library once (InitStreamClientLib()), creates up to
 * 100 players (StreamClient_CreatePlayer(), handles 0..99), points each at an
 * `rtsp://` URL (StreamClient_OpenURL()) and controls it (play, pause, seek,
 * rate, PTZ, video parameters, sound, picture grab). Every flat player
 * function exists under two names that behave identically:
 * `StreamClient_<Name>` and the alias `ZORS_<Name>`.
 *
 * Results: the flat functions return -1 (false for the `bool` ones) when the
 * library is not initialised, the handle is outside 0..99 or has no player,
 * or the call is refused; no exception ever leaves the library. Open, play,
 * pause, resume and seek report success as 1; the other player functions as
 * 0, except those that return a handle, a length or a `bool`.
 *
 * Blocking: a control that talks to the server is one request and its
 * answer on the calling thread: up to 3 s to send, then up to 8 s for the
 * answer to begin and 24 s for the whole of it. Calls on one handle run one
 * at a time, and a control also waits for a heartbeat exchange of the same
 * stream that is already in flight (the same bounds). Calls on different
 * handles run in parallel.
 *
 * Threads of the reports: see DataCallBack, MsgCallBack, ProgressCallBack,
 * IZorClientAdviseSink and StreamClientLogCallBack. Every report except the
 * log lines is made while the reporting thread holds no lock of the library,
 * so a callback may call any function of this header, for its own handle or
 * another.
 */
#ifndef STREAM_CLIENT_H
#define STREAM_CLIENT_H

/** Marks a declaration as exported from the shared library. */
#define SC_API __attribute__((visibility("default")))

/* ---- Host callback types ------------------------------------------------ */

/**
 * \brief Receives the stream header and every media block of a player.
 *
 * | `dataType` | `data`, `length` | thread |
 * |---|---|---|
 * | 0 | the stream header: in the dialect the body of the server's SETUP answer (1..1023 bytes; a longer one is not delivered); in the standard profile the session description (SDP) of the DESCRIBE answer, whole (up to 16 KiB) | the host thread inside StreamClient_OpenURL(), after the library has released its locks, before the open reports |
 * | 1 | one media block exactly as received: one RTP packet over UDP, a cut of the byte stream over the dialect's TCP connection (at most 64 KiB); in the standard profile over TCP one RTP packet of an interleaved frame (without its 4-byte framing), of the video track or the audio track | the player's receive thread, no lock of the library held |
 *
 * The bytes are valid only during the call. The receive thread reads no
 * media while the callback runs, so keep it short (over UDP a slow callback
 * loses packets). It may call any function of the library; a call on its own
 * handle waits for whatever call holds that handle (a picture grab holds it
 * up to 20 s), and media stops meanwhile. An exception thrown by the
 * callback is caught and ignored.
 *
 * \param handle   the player's handle
 * \param user     the value given to StreamClient_OpenURL()
 * \param dataType 0 stream header, 1 media block
 * \param data     the bytes
 * \param length   their number
 * \return ignored
 */
typedef int (*DataCallBack)(int handle, int user, int dataType, char* data, int length);
/**
 * \brief As DataCallBack, plus the file size the server announced.
 *
 * Given to CZorPlayer::InitPlayerNW(); same threads and rules as
 * DataCallBack.
 *
 * \param handle   the player's handle
 * \param user     the value given to the open
 * \param dataType 0 stream header, 1 media block
 * \param data     the bytes, valid during the call
 * \param length   their number
 * \param fileSize the "filesize" of the SETUP answer in bytes; 0 when the
 *                 answer had none
 * \return ignored
 */
typedef int (*DataCallBackNW)(int handle, int user, int dataType, char* data, int length, unsigned long fileSize);
/**
 * \brief Receives the session messages of a player.
 *
 * The message codes, in the order they can arrive:
 *
 * | `message` | `param` | when | thread | advise sink |
 * |---|---|---|---|---|
 * | 1 | the "timestamp" of the SETUP answer, -1 when it had none (always -1 in the standard profile) | a playback open succeeded, just before message 2 (a download sends no message 1) | the host thread inside the open call | IZorClientAdviseSink::OnSetupTimestamp() |
 * | 2 | 1 the stream (or download) is open; 0 the open failed | end of an open that got as far as connecting (none when the URL, the state or the handle is refused, or when the SETUP request could not be sent at all) | the host thread inside the open call | IZorClientAdviseSink::OnOpenResult() |
 * | 14 | 0 | dialect: six heartbeats in a row went without a 200 answer: the session is treated as lost; again after every further six. Standard profile: a keep-alive went unanswered (or was refused), or no media came for the session timeout while playing; once | the stream's control thread | IZorClientAdviseSink::OnDisconnected() |
 *
 * `reserved` is always 0. The sink's operation runs first, then the message.
 * Both run while the reporting thread holds no lock of the library: on the
 * host thread they run after the open has finished its work, just before the
 * open call returns. A callback may call any function of the library,
 * including StreamClient_Play() or StreamClient_Stop() on its own handle.
 * After message 14 nothing is closed: the player stays open until the host
 * stops it.
 *
 * \param handle   the player's handle
 * \param message  1, 2 or 14
 * \param param    see the table
 * \param reserved always 0
 * \return ignored
 */
typedef int (*MsgCallBack)(int handle, int message, int param, int reserved);
/**
 * \brief Receives the progress of a download (CZorPlayer::OpenDownload()).
 *
 * The first report comes on the host thread inside the open, once the SETUP
 * answer is in (the answer's body counts as downloaded); every later one on
 * the receive thread after each block written to the file. Reports arrive
 * one at a time and never go backwards. No lock of the library is held.
 *
 * \param handle   the player's handle
 * \param percent  downloaded bytes × 100 / announced file size, truncated;
 *                 100 when the server announced no size
 * \param finished true once the downloaded count reached the announced size
 *                 (nothing stops by itself then: the host stops the player)
 * \return ignored
 */
typedef int (*ProgressCallBack)(int handle, int percent, bool finished);
/**
 * \brief Draw callback, passed unchanged to the decoder library
 * (CZorPlayer::RegisterDrawFun()).
 *
 * Called by the decoder library on its own thread for the frames it shows.
 * The bundled decoder library hands the picture just shown as `dc`: a
 * RendoDrawContext (`player/RendoApi.h`), RGB24, valid during the call.
 *
 * \param port the decoder port (StreamClient_GetPlayPort())
 * \param dc   the decoder library's drawing context
 * \param user the value given to RegisterDrawFun
 */
typedef void (*DrawCallBack)(int port, void* dc, int user);
/**
 * \brief Receives each diagnostic line of the library (without its line
 * end) with its level.
 *
 * It may run on any of the library's threads and on the host's, possibly
 * while the library holds locks of its own: it must not call any function
 * of this library other than StreamClient_SetLogCallback() and
 * StreamClient_SetLogLevel(). Lines from different threads may arrive at the
 * same time.
 *
 * \param level one of STREAMCLIENT_LOG_ERROR, STREAMCLIENT_LOG_INFO,
 *              STREAMCLIENT_LOG_ALL; 4 for the settings lines that
 *              `STREAMCLIENT_LOG=debug` adds
 * \param line  the text, NUL-terminated, valid during the call
 * \param user  the value given with the callback
 */
typedef void (*StreamClientLogCallBack)(int level, const char* line, void* user);

/** \name Levels of the diagnostic lines (StreamClient_SetLogLevel())
 *  \{ */
/** No line at all. */
#define STREAMCLIENT_LOG_OFF 0
/** Failures only. */
#define STREAMCLIENT_LOG_ERROR 1
/** Failures and session events. */
#define STREAMCLIENT_LOG_INFO 2
/** Everything, the line per received packet included (the starting level). */
#define STREAMCLIENT_LOG_ALL 3
/** \} */

/**
 * \brief The host's advise sink: the library reports the outcome of an open
 * and a lost session through it.
 *
 * Implemented by the host; the library never creates, copies or deletes it,
 * and keeps using it until the player that was given it is stopped. The
 * library calls only OnSetupTimestamp(), OnOpenResult() and OnDisconnected(),
 * at the moments of messages 1, 2 and 14 of MsgCallBack (each sink operation
 * just before its message), on the threads given there, with no lock of the
 * library held. The other operations belong to the host's own interface and
 * are never called by the library.
 */
class IZorClientAdviseSink {
public:
    /**
     * \brief A playback open succeeded: the SETUP answer's timestamp.
     *
     * On the host thread, inside the open call; followed by OnOpenResult(1).
     * \param timestamp the integer value of the answer's "timestamp" header,
     *                  -1 when it had none
     * \return ignored
     */
    virtual int OnSetupTimestamp(int timestamp) = 0;
    /**
     * \brief The outcome of an open (playback or download).
     *
     * On the host thread, inside the open call.
     * \param result 1 the stream is open; 0 the open failed
     * \return ignored
     */
    virtual int OnOpenResult(int result) = 0;
    /* Operations of the host's interface that the library never calls; a
     * host overrides the ones it uses. */
    /** \brief Never called by the library. \return ignored */
    virtual int OnPlayResult(int /*result*/) { return 0; }
    /** \brief Never called by the library. \return ignored */
    virtual int OnPauseResult(int /*result*/) { return 0; }
    /** \brief Never called by the library. \return ignored */
    virtual int OnResumeResult(int /*result*/) { return 0; }
    /** \brief Never called by the library. \return ignored */
    virtual int OnStopResult(int /*result*/) { return 0; }
    /** \brief Never called by the library. \return ignored */
    virtual int OnSeekResult(int /*result*/) { return 0; }
    /** \brief Never called by the library. \return ignored */
    virtual int OnRateResult(int /*result*/) { return 0; }
    /** \brief Never called by the library. \return ignored */
    virtual int OnPlayEnd() { return 0; }
    /** \brief Never called by the library. \return ignored */
    virtual int OnBuffering(int /*percent*/) { return 0; }
    /** \brief Never called by the library. \return ignored */
    virtual int OnPTZResult(int /*result*/) { return 0; }
    /** \brief Never called by the library. \return ignored */
    virtual int OnVideoParams(int /*brightness*/, int /*contrast*/, int /*saturation*/, int /*hue*/) { return 0; }
    /** \brief Never called by the library. \return ignored */
    virtual int OnServerMessage(int /*code*/, int /*param*/) { return 0; }
    /**
     * \brief The session is treated as lost. In the dialect: six heartbeats
     * in a row went without a 200 answer (and again after every further
     * six). In the standard profile: a keep-alive went unanswered or was
     * refused, or no media came for the session timeout while playing (once).
     *
     * On the stream's control thread, with no lock of the library held. The
     * player stays open; the host decides whether to stop it.
     * \return ignored
     */
    virtual int OnDisconnected() = 0;

protected:
    /** Not virtual and not public: the library never deletes a sink. */
    ~IZorClientAdviseSink() {}
};

/* ---- Library lifetime and player functions ------------------------------ */

extern "C" {
/**
 * \brief Initialises the library: 100 players, their locks, the picture-grab
 * slots and the media port pools (UDP and TCP, pairs from 10000 to 10199).
 *
 * Call once before any player function; later calls return 0 and change
 * nothing (existing players stay). Safe from several threads at once.
 * Returns at once.
 * \return 0
 */
SC_API int InitStreamClientLib(void);
/**
 * \brief Does nothing: players, locks and buffers stay until the process
 * ends, and the library stays initialised. Stop or destroy every player
 * before unloading the library.
 * \return 0
 */
SC_API int FiniStreamClientLib(void);

/**
 * \brief Routes the library's diagnostic lines to `callBack` instead of the
 * standard streams.
 *
 * By default every line goes to standard output (failed internal checks to
 * standard error). With a callback set, each line goes to it instead,
 * without its line end, with its level; a null callback restores the
 * standard streams. May be called at any time, before InitStreamClientLib()
 * too, and from inside the callback. Returns at once; a line being written
 * on another thread may still reach the previous callback.
 * \param callBack the host's sink, or null
 * \param user     handed to every call of the sink
 * \return 0
 */
SC_API int StreamClient_SetLogCallback(StreamClientLogCallBack callBack, void* user);
/**
 * \brief Sets the level above which diagnostic lines are dropped.
 *
 * The starting level is STREAMCLIENT_LOG_ALL, or the one the environment
 * variable `STREAMCLIENT_LOG` (`off`, `error`, `info`, `all`) names when the
 * library is loaded. `STREAMCLIENT_LOG=debug` starts at level 4, which adds
 * lines about the library's own settings (such as the socket buffer sizes
 * obtained); only the environment sets it. May be called at any time.
 * Returns at once.
 * \param level STREAMCLIENT_LOG_OFF (0) to STREAMCLIENT_LOG_ALL (3)
 * \return 0; -1 for a value outside 0..3 (the level stays)
 */
SC_API int StreamClient_SetLogLevel(int level);

/**
 * \brief Creates a player in the closed state and returns its handle.
 *
 * Handles are 0..99; a freed handle is handed out again after the ones
 * freed before it (first in, first out). Returns at once.
 * \param sink         the host's advise sink, or null
 * \param hWnd         the host's window, handed unchanged to the decoder
 *                     library; null plays without rendering (the data
 *                     callback only, and no sound, volume, played time,
 *                     grab or draw callback)
 * \param dataCallBack receives the stream header and every media block, or
 *                     null
 * \param msgCallBack  receives messages 1, 2 and 14, or null
 * \param linkMode     0: media over a separate TCP connection; any other
 *                     value: media over UDP
 * \return the handle; -1 when both `sink` and `msgCallBack` are null, when
 *         all 100 players exist, or before InitStreamClientLib()
 */
SC_API int StreamClient_CreatePlayer(IZorClientAdviseSink* sink, void* hWnd, DataCallBack dataCallBack, MsgCallBack msgCallBack, int linkMode);
/**
 * \brief Chooses the RTSP profile of the player's next StreamClient_OpenURL().
 *
 * - 0, dialect (the default): the media server's own dialogue, byte for byte.
 * - 1, standard (RFC 2326), for any RTSP server or camera: DESCRIBE with its
 *   session description (SDP), SETUP of the first video track (and of the
 *   first audio track when the player's audio option is set), media over UDP
 *   or, with link mode 0, interleaved on the control connection; the session
 *   kept alive (GET_PARAMETER or OPTIONS at half its timeout, RTCP receiver
 *   reports); a user and password in the URL
 *   (`rtsp://user:password@host/...`) answer Basic or Digest authentication.
 *   The stream header (data type 0, and the decoder's) is the SDP text; the
 *   media blocks are the RTP packets as received. Message 14 comes when a
 *   keep-alive goes unanswered or the media stops for the session timeout
 *   while playing. PTZ and video parameters are requests of the dialect and
 *   are refused; seeking and rates are refused for a live presentation.
 * - 2, automatic: a DESCRIBE first; a 200 answer with an SDP selects the
 *   standard profile, anything else continues with the dialect's SETUP on the
 *   same connection (or a new one when the server closed it).
 *
 * Downloads always speak the dialect. Allowed while the player is closed;
 * the choice stays for its later opens. Returns at once.
 * \param handle  the player
 * \param profile 0, 1 or 2
 * \return 0; -1 for a bad handle, another profile, or a player that is
 *         opened, playing or paused
 */
SC_API int StreamClient_SetProtocol(int handle, int profile);
/**
 * \brief Opens a stream: connects to the server, sends SETUP, starts the
 * media reception and reports the outcome.
 *
 * Allowed in the closed state only. A path whose last segment begins with
 * `av_stream` is a live stream; any other path names a recording. On
 * success the player is opened (not yet playing: see StreamClient_Play()).
 *
 * Reports, made on the calling thread after the work is done and the
 * library's locks are released, before the call returns: the stream header
 * to the data callback (data type 0), then OnSetupTimestamp, OnOpenResult(1),
 * message 1 and message 2 with 1; or, when the connection or the SETUP
 * fails, OnOpenResult(0) and message 2 with 0 (nothing when the SETUP
 * request could not be sent at all: too long, or the connection did not
 * take it within 3 s).
 *
 * Blocks for the connection (at most 4 s), the SETUP exchange (3 s to send,
 * 8 s for the answer to begin, 24 s for all of it) and, over TCP, the media
 * connection (at most 3 s), plus the time the host's callbacks take. In the
 * standard and automatic profiles (StreamClient_SetProtocol()) the open is
 * a few exchanges instead (DESCRIBE, OPTIONS, a SETUP per track, each
 * repeated once with credentials after a 401), each answered within 8 s.
 * \param handle the player
 * \param url    `rtsp://[USER:PASSWORD@]HOST[:PORT]/PATH` (credentials for
 *               the standard profile), HOST a dotted IPv4 address, port 554
 *               by default, path shorter than 1024 characters; the whole
 *               request must fit in 1023 bytes (16 KiB in the standard
 *               profile)
 * \param user   handed to the data callbacks as `user`
 * \return 1 when the stream is open; -1 on a bad handle, a player that is
 *         not closed, a malformed or non-`rtsp` URL, a failed connection or
 *         a refused or unanswered SETUP
 */
SC_API int StreamClient_OpenURL(int handle, char* url, int user);
/**
 * \brief Starts playing an opened stream from its beginning (PLAY with
 * `Range: npt=0.0-`); on the 200 answer the decoder starts.
 *
 * Allowed in the opened state only; the player is then playing. Blocks for
 * one request exchange (see the file's description).
 * \param handle the player
 * \return 1 on success; -1 on a bad handle, a player that is not opened, or
 *         a failed or refused request
 */
SC_API int StreamClient_Play(int handle);
/**
 * \brief Pauses a playing stream (PAUSE).
 *
 * Allowed while playing; the player is then paused. Blocks for one request
 * exchange.
 * \param handle the player
 * \return 1 on success; -1 on a bad handle, a player that is not playing, or
 *         a failed or refused request
 */
SC_API int StreamClient_Pause(int handle);
/**
 * \brief Resumes a paused stream (PLAY without a range).
 *
 * Allowed while paused; the player is then playing. Blocks for one request
 * exchange.
 * \param handle the player
 * \return 1 on success; -1 on a bad handle, a player that is not paused, or
 *         a failed or refused request
 */
SC_API int StreamClient_Resume(int handle);
/**
 * \brief Plays from a position (PLAY with `Range: npt=<seconds>.0-`), for a
 * recording.
 *
 * Allowed while playing or paused; the state does not change. On the 200
 * answer the decoder's buffered input is dropped. Blocks for one request
 * exchange.
 * \param handle  the player
 * \param seconds the position from the start of the recording
 * \return 1 on success; -1 on a bad handle, a player that is neither playing
 *         nor paused, or a failed or refused request
 */
SC_API int StreamClient_RandomPlay(int handle, unsigned long seconds);
/**
 * \brief Asks the server for a play rate (PLAY with `Scale:<rate>`).
 *
 * Allowed while playing. The library knows the steps -8, -4, -2, 0 (normal),
 * 2, 4 and 8; when the answer's `Scale` differs from the current step it
 * moves the decoder one step toward it (one step per call), provided the
 * SETUP answer carried a timestamp. Blocks for one request exchange.
 * \param handle the player
 * \param rate   the scale to ask for
 * \return 0 on success; -1 on a bad handle, a player that is not playing, or
 *         a failed or refused request
 */
SC_API int StreamClient_ChangeRate(int handle, int rate);
/**
 * \brief Stops the stream (TEARDOWN) and frees the handle.
 *
 * The handle is free whenever the player existed, whatever the result, and
 * may be handed out again at once. Blocks for the TEARDOWN exchange (3 s to
 * send, 8 s for the answer to begin, 24 s for all of it), after a heartbeat
 * exchange already in flight. The stream's threads end on their own right
 * after: a data callback or a session-lost report already under way on them
 * may still be running, or about to run, when this returns, so keep the sink
 * and what the callbacks use valid a little longer.
 * \param handle the player
 * \return 0 when an open stream was stopped; -1 on a bad handle or a player
 *         that was not open (closed, or its open failed; the handle is freed
 *         anyway)
 */
SC_API int StreamClient_Stop(int handle);
/**
 * \brief Frees the handle without a TEARDOWN.
 *
 * Works in every state. The stream's threads end on their own right after,
 * as for StreamClient_Stop(). Returns once other calls on the handle are
 * done; it sends nothing.
 * \param handle the player
 * \return 0 when the player existed; -1 on a bad handle
 */
SC_API int StreamClient_Destroy(int handle);
/**
 * \brief The decoder's played time.
 *
 * Allowed while playing, with a window (the decoder keeps the time).
 * Returns at once.
 * \param handle the player
 * \param time   receives the played time in 1/64 s units (the decoder's
 *               milliseconds × 64 / 1000, in 32-bit arithmetic); a value
 *               already in `*time` is converted too when the call fails
 * \return 0 on success; -1 on a null `time`, a bad handle, a player that is
 *         not playing or has no window
 */
SC_API int StreamClient_GetCurTime(int handle, unsigned long* time);
/**
 * \brief Sets the decoder's sound volume.
 *
 * Allowed when the player is open, with a window. Returns at once.
 * \param handle the player
 * \param volume passed to the decoder library unchanged
 * \return 0 on success; -1 on a bad handle, a closed player, no window or
 *         a decoder that refused it
 */
SC_API int StreamClient_SetVolume(int handle, unsigned short volume);
/**
 * \brief Turns the decoder's sound on for this player.
 *
 * Needs a window (and so a decoder port). Returns at once.
 * \param handle    the player
 * \param exclusive true: this player's sound only; false: shared with other
 *                  players
 * \return 0 on success; -1 on a bad handle, no stream, no window or a
 *         decoder that refused it
 */
SC_API int StreamClient_OpenSound(int handle, bool exclusive);
/**
 * \brief Turns the sound opened with StreamClient_OpenSound() off.
 *
 * Needs a window. Returns at once.
 * \param handle the player
 * \return 0 (also when no sound was on); -1 on a bad handle, no stream, no
 *         window or a decoder that refused it
 */
SC_API int StreamClient_CloseSound(int handle);
/**
 * \brief Tells the decoder how many B-frames to skip.
 *
 * Returns at once.
 * \param handle the player
 * \param count  passed to the decoder library unchanged
 * \return 0 on success (also when the decoder has no port yet); -1 on a bad
 *         handle, no stream, no window or a decoder that refused it
 */
SC_API int StreamClient_ThrowBFrameNum(int handle, unsigned int count);
/**
 * \brief Asks the decoder to redraw the window.
 *
 * Returns at once.
 * \param handle the player
 * \return 0 on success; -1 on a bad handle, no stream, no window or a
 *         decoder that refused it
 */
SC_API int StreamClient_RefreshPlay(int handle);
/**
 * \brief Copies the stream header (the body of the SETUP answer) of the open
 * stream.
 *
 * Returns at once.
 * \param handle the player
 * \param buffer receives the header, not NUL-terminated
 * \param size   the size of `buffer`
 * \return the header's length; -1 on a bad handle, no stream, a null
 *         `buffer`, a header that does not fit in `size`, or no header (none
 *         received, or 1024 bytes or longer)
 */
SC_API int StreamClient_GetHeader(int handle, char* buffer, int size);
/**
 * \brief Replaces the player's data callback.
 *
 * The new callback is kept for the next open even when no stream is open;
 * on an open stream the receive thread uses it from its next block on. It
 * does not replace a callback given through CZorPlayer::InitPlayerNW().
 * Returns at once.
 * \param handle       the player
 * \param dataCallBack the new callback, or null for none
 * \return 0 when an open stream uses it now; -1 on a bad handle or when no
 *         stream is open (the callback is kept all the same)
 */
SC_API int StreamClient_ResetDataCallBack(int handle, DataCallBack dataCallBack);
/**
 * \brief Moves the rendering to another window, or stops it.
 *
 * With a new window the decoder port is closed and opened again on it and
 * playback restarts there; null stops the rendering (the data callbacks go
 * on). Returns once the decoder calls are done.
 * \param handle the player
 * \param hWnd   the new window, or null
 * \return 0 once the window is handed over (the decoder's own outcome is not
 *         reported); -1 on a bad handle or no stream
 */
SC_API int StreamClient_ResetWndHandle(int handle, void* hWnd);
/**
 * \brief Writes the next frame the decoder shows for this player into a
 * picture file.
 *
 * Needs a window and a decoder port (the stream must be playing for a frame
 * to come). Blocks until the frame is written or 20 s have passed, holding
 * the handle: other calls on it wait meanwhile. The file is written on the
 * decoder library's thread (see grabpic()). Players whose decoder ports
 * differ by 100 share a grab slot: a grab started on one replaces one still
 * pending on the other.
 * \param handle the player
 * \param path   the file to write, at most 1024 characters
 * \param type   0 BMP, 1 JPEG; any other value completes the grab without
 *               writing a file
 * \return 0 when the wait ended, also when no frame came within 20 s (check
 *         the file); -1 on a null or too long path, a bad handle, no window,
 *         no decoder port or a decoder that refused the display callback
 */
SC_API int StreamClient_GrabPic(int handle, const char* path, unsigned short type);
/**
 * \brief Sends a pan-tilt-zoom command to the camera (an OPTIONS request with
 * `command` and `param1`..`param4` lines).
 *
 * Allowed while playing a live stream (a path whose last segment begins with
 * `av_stream`). The command codes and their parameters are the camera's;
 * negative parameters are written as unsigned 32-bit numbers. Blocks for one
 * request exchange.
 * \param handle  the player
 * \param command the camera's command code
 * \param param1  first parameter of the command
 * \param param2  second parameter
 * \param param3  third parameter
 * \param param4  fourth parameter
 * \return 0 on success; -1 on a bad handle, a recording, a player that is
 *         not playing, or a failed or refused request
 */
SC_API int StreamClient_PTZControl(int handle, unsigned int command, int param1, int param2, int param3, int param4);
/**
 * \brief Zooms the camera into a rectangle: StreamClient_PTZControl() with
 * command 71 and the four values of `rect`.
 * \param handle the player
 * \param rect   four ints, handed over as `param1`..`param4`
 * \return true on success; false on a null `rect`, a bad handle, a
 *         recording, a player that is not playing or a failed request
 */
SC_API bool StreamClient_PTZSelZoomIn(int handle, int* rect);
/**
 * \brief Sets the camera's brightness, contrast, saturation and hue (an
 * OPTIONS request with `bri`, `con`, `sat` and `hue` lines).
 *
 * Allowed while playing a live stream. Blocks for one request exchange.
 * \param handle     the player
 * \param brightness 0..255
 * \param contrast   0..255
 * \param saturation 0..255
 * \param hue        0..255
 * \return 0 on success; -1 when a value is above 255 (checked first), on a
 *         bad handle, a recording, a player that is not playing, or a failed
 *         or refused request
 */
SC_API int StreamClient_SetVideoParams(int handle, unsigned int brightness, unsigned int contrast, unsigned int saturation, unsigned int hue);
/**
 * \brief Reads the camera's brightness, contrast, saturation and hue (an
 * OPTIONS request answered with `bri`, `con`, `sat` and `hue` lines).
 *
 * Allowed while playing a live stream. Blocks for one request exchange.
 * \param handle     the player
 * \param brightness receives the brightness; null skips it
 * \param contrast   receives the contrast; null skips it
 * \param saturation receives the saturation; null skips it
 * \param hue        receives the hue; null skips it
 * \return 0 when the answer carried all four (the outputs are written); -1
 *         on a bad handle, a recording, a player that is not playing, a
 *         failed request or an answer without one of the four (the outputs
 *         are then left alone)
 */
SC_API int StreamClient_GetVideoParams(int handle, int* brightness, int* contrast, int* saturation, int* hue);
/**
 * \brief The decoder port (play channel) of the player.
 *
 * A player has one while a stream is open with a window. Returns at once.
 * \param handle the player
 * \param port   receives the port
 * \return true when a port was stored; false on a null `port`, a bad handle,
 *         no stream or no decoder port
 */
SC_API bool StreamClient_GetPlayPort(int handle, int* port);
/**
 * \brief Kept for hosts that call it; does nothing.
 * \param handle ignored
 * \return 0
 */
SC_API int StreamClient_SetDDrawDevice(int handle);
/**
 * \brief Kept for hosts that call it; does nothing.
 * \param handle ignored
 * \return 0
 */
SC_API int StreamClient_InitDDrawDevice(int handle);
/**
 * \brief Kept for hosts that call it; does nothing.
 * \param handle ignored
 */
SC_API void StreamClient_ReleaseDDrawDevice(int handle);

/** \brief Alias of StreamClient_SetLogCallback(). \copydetails StreamClient_SetLogCallback */
SC_API int ZORS_SetLogCallback(StreamClientLogCallBack callBack, void* user);
/** \brief Alias of StreamClient_SetLogLevel(). \copydetails StreamClient_SetLogLevel */
SC_API int ZORS_SetLogLevel(int level);

/** \brief Alias of StreamClient_CreatePlayer(). \copydetails StreamClient_CreatePlayer */
SC_API int ZORS_CreatePlayer(IZorClientAdviseSink* sink, void* hWnd, DataCallBack dataCallBack, MsgCallBack msgCallBack, int linkMode);
/**
 * \brief Alias of StreamClient_SetProtocol().
 *
 * \copydetails StreamClient_SetProtocol
 */
SC_API int ZORS_SetProtocol(int handle, int profile);
/** \brief Alias of StreamClient_OpenURL(). \copydetails StreamClient_OpenURL */
SC_API int ZORS_OpenURL(int handle, char* url, int user);
/** \brief Alias of StreamClient_Play(). \copydetails StreamClient_Play */
SC_API int ZORS_Play(int handle);
/** \brief Alias of StreamClient_Pause(). \copydetails StreamClient_Pause */
SC_API int ZORS_Pause(int handle);
/** \brief Alias of StreamClient_Resume(). \copydetails StreamClient_Resume */
SC_API int ZORS_Resume(int handle);
/** \brief Alias of StreamClient_RandomPlay(). \copydetails StreamClient_RandomPlay */
SC_API int ZORS_RandomPlay(int handle, unsigned long seconds);
/** \brief Alias of StreamClient_ChangeRate(). \copydetails StreamClient_ChangeRate */
SC_API int ZORS_ChangeRate(int handle, int rate);
/** \brief Alias of StreamClient_Stop(). \copydetails StreamClient_Stop */
SC_API int ZORS_Stop(int handle);
/** \brief Alias of StreamClient_Destroy(). \copydetails StreamClient_Destroy */
SC_API int ZORS_Destroy(int handle);
/** \brief Alias of StreamClient_GetCurTime(). \copydetails StreamClient_GetCurTime */
SC_API int ZORS_GetCurTime(int handle, unsigned long* time);
/** \brief Alias of StreamClient_SetVolume(). \copydetails StreamClient_SetVolume */
SC_API int ZORS_SetVolume(int handle, unsigned short volume);
/** \brief Alias of StreamClient_OpenSound(). \copydetails StreamClient_OpenSound */
SC_API int ZORS_OpenSound(int handle, bool exclusive);
/** \brief Alias of StreamClient_CloseSound(). \copydetails StreamClient_CloseSound */
SC_API int ZORS_CloseSound(int handle);
/** \brief Alias of StreamClient_ThrowBFrameNum(). \copydetails StreamClient_ThrowBFrameNum */
SC_API int ZORS_ThrowBFrameNum(int handle, unsigned int count);
/** \brief Alias of StreamClient_RefreshPlay(). \copydetails StreamClient_RefreshPlay */
SC_API int ZORS_RefreshPlay(int handle);
/** \brief Alias of StreamClient_GetHeader(). \copydetails StreamClient_GetHeader */
SC_API int ZORS_GetHeader(int handle, char* buffer, int size);
/** \brief Alias of StreamClient_ResetDataCallBack(). \copydetails StreamClient_ResetDataCallBack */
SC_API int ZORS_ResetDataCallBack(int handle, DataCallBack dataCallBack);
/** \brief Alias of StreamClient_ResetWndHandle(). \copydetails StreamClient_ResetWndHandle */
SC_API int ZORS_ResetWndHandle(int handle, void* hWnd);
/** \brief Alias of StreamClient_GrabPic(). \copydetails StreamClient_GrabPic */
SC_API int ZORS_GrabPic(int handle, const char* path, unsigned short type);
/** \brief Alias of StreamClient_PTZControl(). \copydetails StreamClient_PTZControl */
SC_API int ZORS_PTZControl(int handle, unsigned int command, int param1, int param2, int param3, int param4);
/** \brief Alias of StreamClient_PTZSelZoomIn(). \copydetails StreamClient_PTZSelZoomIn */
SC_API bool ZORS_PTZSelZoomIn(int handle, int* rect);
/** \brief Alias of StreamClient_SetVideoParams(). \copydetails StreamClient_SetVideoParams */
SC_API int ZORS_SetVideoParams(int handle, unsigned int brightness, unsigned int contrast, unsigned int saturation, unsigned int hue);
/** \brief Alias of StreamClient_GetVideoParams(). \copydetails StreamClient_GetVideoParams */
SC_API int ZORS_GetVideoParams(int handle, int* brightness, int* contrast, int* saturation, int* hue);
/** \brief Alias of StreamClient_GetPlayPort(). \copydetails StreamClient_GetPlayPort */
SC_API bool ZORS_GetPlayPort(int handle, int* port);
/** \brief Alias of StreamClient_SetDDrawDevice(). \copydetails StreamClient_SetDDrawDevice */
SC_API int ZORS_SetDDrawDevice(int handle);
/** \brief Alias of StreamClient_InitDDrawDevice(). \copydetails StreamClient_InitDDrawDevice */
SC_API int ZORS_InitDDrawDevice(int handle);
/** \brief Alias of StreamClient_ReleaseDDrawDevice(). \copydetails StreamClient_ReleaseDDrawDevice */
SC_API void ZORS_ReleaseDDrawDevice(int handle);

/**
 * \brief Display callback that StreamClient_GrabPic() registers with the
 * decoder library; hosts do not call it.
 *
 * Runs on the decoder library's thread for the next frame shown on `port`:
 * writes the picture file of the grab pending on the port's slot (port
 * modulo 100), unregisters itself and marks the grab done.
 * \param port     the decoder port; a negative port is ignored
 * \param buffer   the frame
 * \param size     its size in bytes
 * \param width    its width in pixels
 * \param height   its height in pixels
 * \param stamp    the decoder's time stamp of the frame (unused)
 * \param type     the decoder's frame format, handed to its converters
 * \param reserved unused
 */
SC_API void grabpic(int port, char* buffer, int size, int width, int height, int stamp, int type, int reserved);

/* The player engine: hosts reach the exported player classes through it
 * (player/ZorPlayerEngine.h, player/ZorPlayer.h). */
class CZorPlayerEngine;
/**
 * \brief The player engine, through which hosts reach the operations of the
 * exported player classes that have no flat function (downloads, the data
 * callback with the file size, buffer time, draw callback, SET_PARAMETER):
 * see CZorPlayerEngine and CZorPlayer (headers `player/ZorPlayerEngine.h`
 * and `player/ZorPlayer.h`).
 * \return the process-wide engine; never null
 */
SC_API CZorPlayerEngine* GetZorPlayerEngine(void);

/* Helpers shared by the whole library. */
/**
 * \brief Sleeps `ms` milliseconds.
 * \param ms the time to sleep
 * \return 0, or -1 when the sleep was interrupted
 */
SC_API int MF_Sleep(unsigned int ms);
/**
 * \brief The wall clock in milliseconds modulo 2^32; use only the unsigned
 * difference of two values.
 * \return seconds × 1000 + microseconds / 1000, wrapped to 32 bits
 */
SC_API unsigned int GetTickTime(void);
}

/* ---- Management client --------------------------------------------------- */

#include <semaphore.h>

/**
 * \brief One connection to a media forwarding server (opaque).
 *
 * Made by MF_ClientInit(), freed by MF_ClientDestroy(). A client has no
 * lock and no thread: one thread at a time may use it; different clients
 * are independent of each other and of the players.
 */
typedef struct MF_CLIENT MF_CLIENT;

/** \brief One log record as handed to the log callback (MF_LOGQUERY_CB). */
typedef struct MF_LOG_ITEM {
    unsigned short type; /**< the record's log type */
    int date;       /**< year * 10000 + month * 100 + day */
    int time;       /**< hour * 10000 + minute * 100 + second */
    /** the record's text: points into the received frame, is not
     * NUL-terminated and is valid only during the call */
    const char* text;
    int textLength; /**< the number of bytes of `text` */
} MF_LOG_ITEM;

/**
 * \brief Receives the log records of MF_ClientQueryLog(), once per record.
 *
 * Runs on the thread that called MF_ClientQueryLog(), inside it. It must not
 * use the same MF_CLIENT.
 * \param item the record, valid during the call
 * \param size sizeof(MF_LOG_ITEM)
 * \param user the value given to MF_SET_LOGQUERY_CB()
 * \return ignored
 */
typedef int (*MF_LOGQUERY_CB)(MF_LOG_ITEM* item, int size, void* user);

/** Size of the buffer in which GenerateLog() builds one log record. */
#define MF_LOG_RECORD_SIZE 256
/** Bytes of a log record before its text: type, length, date and time. */
#define MF_LOG_FIXED_SIZE 26
/**
 * \brief Buffer in which GenerateLog() builds one log record: big-endian
 * type and length, 12-byte date, 10-byte time, then the text.
 */
typedef struct LOG_st {
    unsigned char data[MF_LOG_RECORD_SIZE]; /**< the record's bytes */
} LOG_st;

/** \name Error codes stored by the MF_ query functions
 * Besides these, a state or configuration answer whose result is not 200
 * stores that result.
 * \{ */
/** No client given; for the log query also a negative log type. */
#define MF_ERR_NO_CLIENT 91
/** The request could not be built. */
#define MF_ERR_PACK 90
/** Sending the request or receiving the answer failed or timed out. */
#define MF_ERR_IO 210
/** No complete answer, not the expected message, or no end of the log stream in time. */
#define MF_ERR_ANSWER 80
/** The log query's answer carried a result other than 200. */
#define MF_ERR_LOG_RESULT 202
/** \} */

extern "C" {
/**
 * \brief Connects to a media forwarding server.
 *
 * Blocks for the connection: it has no time limit of its own, so against an
 * address that does not answer it waits until the system gives up.
 * \param ip   dotted IPv4 address (no name look-up)
 * \param port the server's management port
 * \return the client; null when the connection or the allocation failed
 */
SC_API MF_CLIENT* MF_ClientInit(const char* ip, unsigned short port);
/**
 * \brief Closes the connection and frees the client.
 * \param client the client; null is ignored
 */
SC_API void MF_ClientDestroy(MF_CLIENT* client);
/**
 * \brief Sets the callback that receives the log records of
 * MF_ClientQueryLog(); without one the records are dropped.
 * \param client   the client
 * \param callBack the callback
 * \param user     handed to every call of the callback
 * \return 0; -1 when `client` or `callBack` is null
 */
SC_API int MF_SET_LOGQUERY_CB(MF_CLIENT* client, MF_LOGQUERY_CB callBack, void* user);
/**
 * \brief Does nothing.
 * \return 0
 */
SC_API int MF_ClientConfigInfo(void);
/**
 * \brief Asks the server for its state.
 *
 * Blocks up to 3 s to send and 3 s for the answer, which must arrive whole
 * in one read of at most 512 bytes.
 * \param client       the client
 * \param clientOut    receives the server's client count; must not be null
 * \param channel      receives the channel count; must not be null
 * \param portPoolLow  receives the lowest port of its pool; must not be null
 * \param portPoolHigh receives the highest port of its pool; must not be null
 * \param listenport   receives its listen port; must not be null
 * \param error        receives an MF_ERR_ code, or the server's result, on
 *                     failure; may be null
 * \return 0 with the outputs written; -1 with the outputs untouched
 */
SC_API int MF_StateQuery(MF_CLIENT* client, unsigned int* clientOut, unsigned int* channel, unsigned short* portPoolLow,
                         unsigned short* portPoolHigh, unsigned short* listenport, int* error);
/**
 * \brief Pushes a new configuration to the server.
 *
 * Blocks up to 3 s to send and 3 s for the answer.
 * \param client       the client
 * \param listenPort   the server's new listen port
 * \param eventPort    its new event port
 * \param portPoolHigh the highest port of its new pool
 * \param portPoolLow  the lowest port of its new pool
 * \param error        receives an MF_ERR_ code, or the server's result, on
 *                     failure; may be null
 * \return 0 when the server accepted it; -1 otherwise
 */
SC_API int MF_ClientRemoteConfig(MF_CLIENT* client, unsigned short listenPort, unsigned short eventPort,
                                 unsigned short portPoolHigh, unsigned short portPoolLow, int* error);
/**
 * \brief Queries the server's log: the records arrive at the callback set
 * with MF_SET_LOGQUERY_CB(), on this thread, before the call returns.
 *
 * Blocks up to 3 s to send, then until the server ends the log session:
 * seven 3-second waits in a row without data (about 21 s), 60 s in all, or
 * 100000 records end it with MF_ERR_ANSWER.
 * \param client  the client
 * \param type    the log type, 0 or more
 * \param minimum the lower bounds: a date ("YYYYMMDD") and a time ("hhmmss")
 *                as decimal strings; the array or either string may be null
 *                (taken as 0)
 * \param maximum the upper bounds, in the same form
 * \param error   receives an MF_ERR_ code on failure; may be null
 * \return 0 when the server ended the log session; -1 otherwise (a closed
 *         connection stores no code)
 */
SC_API int MF_ClientQueryLog(MF_CLIENT* client, int type, const char** minimum, const char** maximum, int* error);

/**
 * \brief Builds one log record with the current local date and time.
 * \param log        receives the record
 * \param type       the record's log type
 * \param text       the record's text
 * \param textLength the number of bytes of `text`, at most
 *                   MF_LOG_RECORD_SIZE - MF_LOG_FIXED_SIZE
 * \return 0; -1 on a null `log` or `text`, a bad length, or no local time
 */
SC_API int GenerateLog(LOG_st* log, unsigned short type, const char* text, int textLength);
/**
 * \brief The current local date and time as text.
 * \param date     receives "YYYYMMDD", NUL-terminated
 * \param dateSize the size of `date`, at least 12
 * \param time     receives "hhmmss", NUL-terminated
 * \param timeSize the size of `time`, at least 10
 * \return 0; -1 on null or too small buffers, or no local time
 */
SC_API int GetLogTime(char* date, int dateSize, char* time, int timeSize);

/**
 * \brief Opens the library's named semaphore with a count of exactly `value`.
 *
 * Every call opens the same semaphore ("sem_0") and resets its count.
 * \param sem   receives the semaphore
 * \param value the count
 * \return 0; -1 on a null `sem` or a failure to open it
 */
SC_API int SEM_INIT(sem_t** sem, unsigned int value);
/**
 * \brief Waits on the semaphore (blocks until it can be taken).
 * \param sem the semaphore
 * \return 0; -1 on failure
 */
SC_API int SEM_WAIT(sem_t* sem);
/**
 * \brief Posts the semaphore.
 * \param sem the semaphore
 * \return 0; -1 on failure
 */
SC_API int SEM_POST(sem_t* sem);
/**
 * \brief Closes the caller's handle of the semaphore (its name stays).
 * \param sem the semaphore
 * \return 0; -1 on failure
 */
SC_API int SEM_DESTROY(sem_t* sem);
}

#endif
