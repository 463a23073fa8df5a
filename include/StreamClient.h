/* Stream-media client library: flat player functions, host callback types,
 * the advise-sink interface and the management client functions. */
#ifndef STREAM_CLIENT_H
#define STREAM_CLIENT_H

#define SC_API __attribute__((visibility("default")))

/* ---- Host callback types ------------------------------------------------ */

/* dataType 0: the stream header; 1: one media block exactly as received. */
typedef int (*DataCallBack)(int handle, int user, int dataType, char* data, int length);
/* As DataCallBack, plus the file size the server announced. */
typedef int (*DataCallBackNW)(int handle, int user, int dataType, char* data, int length, unsigned long fileSize);
/* message 1: SETUP timestamp; 2: open result (1 or 0); 14: session lost. */
typedef int (*MsgCallBack)(int handle, int message, int param, int reserved);
/* Download progress in percent. */
typedef int (*ProgressCallBack)(int handle, int percent, bool finished);
/* Passed through to the decoder library unchanged. */
typedef void (*DrawCallBack)(int port, void* dc, int user);
/* Receives each diagnostic line of the library (without its line end) with
 * its level; it may run on any of the library's threads and on the host's. */
typedef void (*StreamClientLogCallBack)(int level, const char* line, void* user);

/* Levels of the diagnostic lines. */
#define STREAMCLIENT_LOG_OFF 0
#define STREAMCLIENT_LOG_ERROR 1 /* failures */
#define STREAMCLIENT_LOG_INFO 2  /* session events */
#define STREAMCLIENT_LOG_ALL 3   /* everything, the per-packet line included */

/* Implemented by the host; the library never creates, copies or deletes it. */
class IZorClientAdviseSink {
public:
    virtual int OnSetupTimestamp(int timestamp) = 0;
    virtual int OnOpenResult(int result) = 0;
    /* Operations of the host's interface that the library never calls; a
     * host overrides the ones it uses. */
    virtual int OnPlayResult(int /*result*/) { return 0; }
    virtual int OnPauseResult(int /*result*/) { return 0; }
    virtual int OnResumeResult(int /*result*/) { return 0; }
    virtual int OnStopResult(int /*result*/) { return 0; }
    virtual int OnSeekResult(int /*result*/) { return 0; }
    virtual int OnRateResult(int /*result*/) { return 0; }
    virtual int OnPlayEnd() { return 0; }
    virtual int OnBuffering(int /*percent*/) { return 0; }
    virtual int OnPTZResult(int /*result*/) { return 0; }
    virtual int OnVideoParams(int /*brightness*/, int /*contrast*/, int /*saturation*/, int /*hue*/) { return 0; }
    virtual int OnServerMessage(int /*code*/, int /*param*/) { return 0; }
    virtual int OnDisconnected() = 0;

protected:
    ~IZorClientAdviseSink() {}
};

/* ---- Library lifetime and player functions ------------------------------ */

extern "C" {
SC_API int InitStreamClientLib(void);
SC_API int FiniStreamClientLib(void);

/* Diagnostic lines: by default every line goes to standard output (failed
 * internal checks to standard error). The environment variable
 * STREAMCLIENT_LOG (off, error, info, all), read when the library is loaded,
 * sets the starting level; "debug" there also shows the library's own
 * settings, such as the socket buffer sizes obtained. A callback receives the lines instead of the
 * standard streams (null restores them); lines above the level are dropped.
 * Both may be called at any time, before InitStreamClientLib too.
 * SetLogLevel returns -1 and keeps the level for a value outside 0..3. */
SC_API int StreamClient_SetLogCallback(StreamClientLogCallBack callBack, void* user);
SC_API int StreamClient_SetLogLevel(int level);

SC_API int StreamClient_CreatePlayer(IZorClientAdviseSink* sink, void* hWnd, DataCallBack dataCallBack, MsgCallBack msgCallBack, int linkMode);
SC_API int StreamClient_OpenURL(int handle, char* url, int user);
SC_API int StreamClient_Play(int handle);
SC_API int StreamClient_Pause(int handle);
SC_API int StreamClient_Resume(int handle);
SC_API int StreamClient_RandomPlay(int handle, unsigned long seconds);
SC_API int StreamClient_ChangeRate(int handle, int rate);
SC_API int StreamClient_Stop(int handle);
SC_API int StreamClient_Destroy(int handle);
SC_API int StreamClient_GetCurTime(int handle, unsigned long* time);
SC_API int StreamClient_SetVolume(int handle, unsigned short volume);
SC_API int StreamClient_OpenSound(int handle, bool exclusive);
SC_API int StreamClient_CloseSound(int handle);
SC_API int StreamClient_ThrowBFrameNum(int handle, unsigned int count);
SC_API int StreamClient_RefreshPlay(int handle);
SC_API int StreamClient_GetHeader(int handle, char* buffer, int size);
SC_API int StreamClient_ResetDataCallBack(int handle, DataCallBack dataCallBack);
SC_API int StreamClient_ResetWndHandle(int handle, void* hWnd);
SC_API int StreamClient_GrabPic(int handle, const char* path, unsigned short type);
SC_API int StreamClient_PTZControl(int handle, unsigned int command, int param1, int param2, int param3, int param4);
SC_API bool StreamClient_PTZSelZoomIn(int handle, int* rect);
SC_API int StreamClient_SetVideoParams(int handle, unsigned int brightness, unsigned int contrast, unsigned int saturation, unsigned int hue);
SC_API int StreamClient_GetVideoParams(int handle, int* brightness, int* contrast, int* saturation, int* hue);
SC_API bool StreamClient_GetPlayPort(int handle, int* port);
SC_API int StreamClient_SetDDrawDevice(int handle);
SC_API int StreamClient_InitDDrawDevice(int handle);
SC_API void StreamClient_ReleaseDDrawDevice(int handle);

SC_API int ZORS_SetLogCallback(StreamClientLogCallBack callBack, void* user);
SC_API int ZORS_SetLogLevel(int level);

SC_API int ZORS_CreatePlayer(IZorClientAdviseSink* sink, void* hWnd, DataCallBack dataCallBack, MsgCallBack msgCallBack, int linkMode);
SC_API int ZORS_OpenURL(int handle, char* url, int user);
SC_API int ZORS_Play(int handle);
SC_API int ZORS_Pause(int handle);
SC_API int ZORS_Resume(int handle);
SC_API int ZORS_RandomPlay(int handle, unsigned long seconds);
SC_API int ZORS_ChangeRate(int handle, int rate);
SC_API int ZORS_Stop(int handle);
SC_API int ZORS_Destroy(int handle);
SC_API int ZORS_GetCurTime(int handle, unsigned long* time);
SC_API int ZORS_SetVolume(int handle, unsigned short volume);
SC_API int ZORS_OpenSound(int handle, bool exclusive);
SC_API int ZORS_CloseSound(int handle);
SC_API int ZORS_ThrowBFrameNum(int handle, unsigned int count);
SC_API int ZORS_RefreshPlay(int handle);
SC_API int ZORS_GetHeader(int handle, char* buffer, int size);
SC_API int ZORS_ResetDataCallBack(int handle, DataCallBack dataCallBack);
SC_API int ZORS_ResetWndHandle(int handle, void* hWnd);
SC_API int ZORS_GrabPic(int handle, const char* path, unsigned short type);
SC_API int ZORS_PTZControl(int handle, unsigned int command, int param1, int param2, int param3, int param4);
SC_API bool ZORS_PTZSelZoomIn(int handle, int* rect);
SC_API int ZORS_SetVideoParams(int handle, unsigned int brightness, unsigned int contrast, unsigned int saturation, unsigned int hue);
SC_API int ZORS_GetVideoParams(int handle, int* brightness, int* contrast, int* saturation, int* hue);
SC_API bool ZORS_GetPlayPort(int handle, int* port);
SC_API int ZORS_SetDDrawDevice(int handle);
SC_API int ZORS_InitDDrawDevice(int handle);
SC_API void ZORS_ReleaseDDrawDevice(int handle);

/* Display callback registered with the decoder library for a picture grab. */
SC_API void grabpic(int port, char* buffer, int size, int width, int height, int stamp, int type, int reserved);

/* The player engine: hosts reach the exported player classes through it
 * (player/ZorPlayerEngine.h, player/ZorPlayer.h). */
class CZorPlayerEngine;
SC_API CZorPlayerEngine* GetZorPlayerEngine(void);

/* Helpers shared by the whole library. */
SC_API int MF_Sleep(unsigned int ms);
SC_API unsigned int GetTickTime(void);
}

/* ---- Management client --------------------------------------------------- */

#include <semaphore.h>

/* One connection to a media forwarding server. One thread at a time per client. */
typedef struct MF_CLIENT MF_CLIENT;

/* One log record as handed to the log callback. `text` points into the
 * received frame, is not NUL-terminated and is valid only during the call. */
typedef struct MF_LOG_ITEM {
    unsigned short type;
    int date;       /* year * 10000 + month * 100 + day */
    int time;       /* hour * 10000 + minute * 100 + second */
    const char* text;
    int textLength;
} MF_LOG_ITEM;

/* Called once per received log record with sizeof(MF_LOG_ITEM) and the user
 * value registered with it; the result is ignored. */
typedef int (*MF_LOGQUERY_CB)(MF_LOG_ITEM* item, int size, void* user);

/* Buffer in which GenerateLog builds one log record: big-endian type and
 * length, 12-byte date, 10-byte time, then the text. */
#define MF_LOG_RECORD_SIZE 256
#define MF_LOG_FIXED_SIZE 26
typedef struct LOG_st {
    unsigned char data[MF_LOG_RECORD_SIZE];
} LOG_st;

/* Error codes stored by the query functions (besides the server's result). */
#define MF_ERR_NO_CLIENT 91
#define MF_ERR_PACK 90
#define MF_ERR_IO 210
#define MF_ERR_ANSWER 80
#define MF_ERR_LOG_RESULT 202

extern "C" {
/* Connects to ip:port (dotted IPv4); null on failure. */
SC_API MF_CLIENT* MF_ClientInit(const char* ip, unsigned short port);
SC_API void MF_ClientDestroy(MF_CLIENT* client);
SC_API int MF_SET_LOGQUERY_CB(MF_CLIENT* client, MF_LOGQUERY_CB callBack, void* user);
SC_API int MF_ClientConfigInfo(void);
/* The query functions return 0 or -1; on -1 they store an error code in
 * `*error` when `error` is not null. The outputs change only on success. */
SC_API int MF_StateQuery(MF_CLIENT* client, unsigned int* clientOut, unsigned int* channel, unsigned short* portPoolLow,
                         unsigned short* portPoolHigh, unsigned short* listenport, int* error);
SC_API int MF_ClientRemoteConfig(MF_CLIENT* client, unsigned short listenPort, unsigned short eventPort,
                                 unsigned short portPoolHigh, unsigned short portPoolLow, int* error);
/* `minimum` and `maximum` each point to a date bound and a time bound (decimal
 * strings); either array, or either string, may be null (taken as 0). */
SC_API int MF_ClientQueryLog(MF_CLIENT* client, int type, const char** minimum, const char** maximum, int* error);

/* Builds one log record with the current local date and time; textLength is
 * at most MF_LOG_RECORD_SIZE - MF_LOG_FIXED_SIZE. */
SC_API int GenerateLog(LOG_st* log, unsigned short type, const char* text, int textLength);
/* "YYYYMMDD" into date (at least 12 bytes), "hhmmss" into time (at least 10). */
SC_API int GetLogTime(char* date, int dateSize, char* time, int timeSize);

/* Named semaphore wrappers; 0 on success, -1 on failure. */
SC_API int SEM_INIT(sem_t** sem, unsigned int value);
SC_API int SEM_WAIT(sem_t* sem);
SC_API int SEM_POST(sem_t* sem);
SC_API int SEM_DESTROY(sem_t* sem);
}

#endif
