// The flat player functions: library state, per-handle locks, and the
// forwarding of every handle function to its player.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "StreamClient.h"

#include "Log.h"
#include "StreamEnd.h"
#include "Syn.h"
#include "player/GrabSlots.h"
#include "player/ZorPlayer.h"
#include "player/ZorPlayerEngine.h"

namespace {

const int kMaxPlayers = 100;
const unsigned short kBasePort = 10000;

std::atomic<bool> binit{false};
// Lock i serialises all API calls on handle i. Made by InitStreamClientLib;
// never used before binit is set. Outermost: taken before a player's lock.
pthread_mutex_t clientlockarray[kMaxPlayers];
// Makes concurrent InitStreamClientLib calls run one after the other.
std::mutex g_initLock;

enum HandleCheck {
    HANDLE_OK = 0,
    HANDLE_NOT_INITIALISED = 1,
    HANDLE_OUT_OF_RANGE = 2,
    HANDLE_NO_PLAYER = 3,
};

HandleCheck CheckHandle(int handle)
{
    if (!binit.load())
        return HANDLE_NOT_INITIALISED;
    if (static_cast<unsigned int>(handle) >= static_cast<unsigned int>(kMaxPlayers))
        return HANDLE_OUT_OF_RANGE;
    return HANDLE_OK;
}

void PrintFailure(const char* function, int step)
{
    CLog::Printf(CLog::kError, "kqv--------client %s failed %d\n", function, step);
}

// The common checks, then `call(player)` under the handle's lock; `failure`
// when the library is not initialised, the handle is out of range or it has
// no player. With a `function` name a refusal prints its step (1 not
// initialised, 2 handle out of range, 3 no player).
// How many calls of the flat API the calling thread is inside: a call made
// from a callback that another call of ours made runs nested.
thread_local int t_callDepth = 0;

struct CallDepth {
    CallDepth() { ++t_callDepth; }
    ~CallDepth() { --t_callDepth; }
};

template <class R, class F>
R WithPlayer(int handle, R failure, F call, const char* function = nullptr)
{
    HandleCheck check = CheckHandle(handle);
    if (check == HANDLE_OK) {
        CallDepth depth;
        CSpinGuard guard(&clientlockarray[handle]);
        CZorPlayer* player = ZorPlayerEngine.GetPlayer(handle);
        if (player != nullptr)
            return call(player);
        check = HANDLE_NO_PLAYER;
    }
    if (function != nullptr)
        PrintFailure(function, check);
    return failure;
}

// Not from inside another call of ours: the outer call may hold what the
// stream's threads need to end (its handle's and its source's locks).
void WaitForStreamEnd(CStreamEnd* ending)
{
    if (ending != nullptr && t_callDepth == 0)
        ending->WaitAfterStop();
}

// 1 for the player's 0, its other results unchanged.
int OneOnSuccess(int rc)
{
    return rc == 0 ? 1 : rc;
}

}  // namespace

int InitStreamClientLib(void)
{
    std::lock_guard<std::mutex> guard(g_initLock);
    if (binit.load())
        return 0;
    InitGrabSlots();
    ZorPlayerEngine.Init(kMaxPlayers, kBasePort);
    for (pthread_mutex_t& lock : clientlockarray)
        SpinLockInit(&lock, 4000);
    binit.store(true);
    return 0;
}

int FiniStreamClientLib(void)
{
    return 0;
}

int StreamClient_CreatePlayer(IZorClientAdviseSink* sink, void* hWnd, DataCallBack dataCallBack,
                              MsgCallBack msgCallBack, int linkMode)
{
    if (sink == nullptr && msgCallBack == nullptr) {
        PrintFailure("StreamClient_CreatePlayer", 1);
        return -1;
    }
    CZorPlayer* player = ZorPlayerEngine.CreatePlayer();
    if (player == nullptr) {
        PrintFailure("StreamClient_CreatePlayer", 2);
        return -1;
    }
    player->InitPlayer(hWnd, sink, dataCallBack, msgCallBack, linkMode);
    return player->m_index;
}

int StreamClient_SetProtocol(int handle, int profile)
{
    return WithPlayer(handle, -1, [=](CZorPlayer* p) { return p->SetProtocol(profile); });
}

int StreamClient_OpenURL(int handle, char* url, int user)
{
    const char* name = "StreamClient_OpenURL";
    bool usable = CheckHandle(handle) == HANDLE_OK;
    int rc = WithPlayer(handle, -1, [=](CZorPlayer* p) { return p->OpenURL(url, user); }, name);
    if (rc == 0)
        return 1;
    if (usable)
        PrintFailure(name, 4);
    return rc;
}

int StreamClient_Play(int handle)
{
    return OneOnSuccess(WithPlayer(handle, -1, [](CZorPlayer* p) { return p->Begin(); }, "StreamClient_Play"));
}

int StreamClient_Pause(int handle)
{
    return WithPlayer(handle, -1, [](CZorPlayer* p) { return OneOnSuccess(p->Pause()); });
}

int StreamClient_Resume(int handle)
{
    return WithPlayer(handle, -1, [](CZorPlayer* p) { return OneOnSuccess(p->Resume()); });
}

int StreamClient_RandomPlay(int handle, unsigned long seconds)
{
    return WithPlayer(handle, -1, [=](CZorPlayer* p) { return OneOnSuccess(p->RandomBegin(seconds)); });
}

int StreamClient_ChangeRate(int handle, int rate)
{
    return WithPlayer(handle, -1, [=](CZorPlayer* p) { return p->ChangeRate(rate); });
}

// The handle is freed whenever the player existed, whatever Stop returned.
// Once the handle's lock is let go, the call waits (bounded) for the
// stream's threads, so that no callback of the stream runs after it returns;
// on one of those threads (a callback stopping its own stream) or from a
// callback made inside another call it cannot, and does not.
int StreamClient_Stop(int handle)
{
    std::shared_ptr<CStreamEnd> ending;
    int rc = WithPlayer(handle, -1, [&ending](CZorPlayer* p) {
        int rc = p->Stop();
        ending = p->TakeEnding();
        ZorPlayerEngine.DestroyPlayer(p);
        return rc;
    });
    WaitForStreamEnd(ending.get());
    return rc;
}

int StreamClient_Destroy(int handle)
{
    std::shared_ptr<CStreamEnd> ending;
    int rc = WithPlayer(handle, -1, [&ending](CZorPlayer* p) {
        p->Destroy();
        ending = p->TakeEnding();
        return ZorPlayerEngine.DestroyPlayer(p);
    });
    WaitForStreamEnd(ending.get());
    return rc;
}

// The player gives milliseconds; the host gets 1/64 s units, computed in
// 32-bit unsigned arithmetic. A value the player did not write is converted
// as well.
int StreamClient_GetCurTime(int handle, unsigned long* time)
{
    if (time == nullptr)
        return -1;
    return WithPlayer(handle, -1, [=](CZorPlayer* p) {
        int rc = p->GetCurTime(time);
        if (*time != 0)
            *time = static_cast<uint32_t>(static_cast<uint32_t>(*time) * 64u) / 1000u;
        return rc;
    });
}

int StreamClient_SetVolume(int handle, unsigned short volume)
{
    return WithPlayer(handle, -1, [=](CZorPlayer* p) { return p->SetVolume(volume); });
}

int StreamClient_OpenSound(int handle, bool exclusive)
{
    return WithPlayer(handle, -1, [=](CZorPlayer* p) { return p->OpenSound(exclusive); });
}

int StreamClient_CloseSound(int handle)
{
    return WithPlayer(handle, -1, [](CZorPlayer* p) { return p->CloseSound(); });
}

int StreamClient_ThrowBFrameNum(int handle, unsigned int count)
{
    return WithPlayer(handle, -1, [=](CZorPlayer* p) { return p->ThrowBFrameNum(count); });
}

int StreamClient_RefreshPlay(int handle)
{
    return WithPlayer(handle, -1, [](CZorPlayer* p) { return p->RefreshPlay(); });
}

int StreamClient_GetHeader(int handle, char* buffer, int size)
{
    return WithPlayer(handle, -1, [=](CZorPlayer* p) { return p->GetHeader(buffer, size); });
}

int StreamClient_ResetDataCallBack(int handle, DataCallBack dataCallBack)
{
    return WithPlayer(handle, -1, [=](CZorPlayer* p) { return p->ResetDataCallBack(dataCallBack); });
}

int StreamClient_ResetWndHandle(int handle, void* hWnd)
{
    return WithPlayer(handle, -1, [=](CZorPlayer* p) { return p->ResetWndHandle(hWnd); });
}

// Holds the handle's lock for the whole wait (up to 20 s).
int StreamClient_GrabPic(int handle, const char* path, unsigned short type)
{
    if (path == nullptr)
        return -1;
    return WithPlayer(handle, -1, [=](CZorPlayer* p) {
        if (strnlen(path, kGrabPathMax + 1) > static_cast<size_t>(kGrabPathMax) || p->GetWndSiteHandle() == nullptr)
            return -1;
        int channel = p->GetPlayChannel();
        return channel < 0 ? -1 : GrabFromChannel(channel, path, type);
    });
}

int StreamClient_PTZControl(int handle, unsigned int command, int param1, int param2, int param3, int param4)
{
    return WithPlayer(handle, -1,
                      [=](CZorPlayer* p) { return p->PTZControl(command, param1, param2, param3, param4); });
}

bool StreamClient_PTZSelZoomIn(int handle, int* rect)
{
    const unsigned int kSelZoomIn = 71;
    if (rect == nullptr)
        return false;
    return WithPlayer(handle, false,
                      [=](CZorPlayer* p) { return p->PTZControl(kSelZoomIn, rect[0], rect[1], rect[2], rect[3]) != -1; });
}

int StreamClient_SetVideoParams(int handle, unsigned int brightness, unsigned int contrast, unsigned int saturation,
                                unsigned int hue)
{
    if (brightness > 255 || contrast > 255 || saturation > 255 || hue > 255)
        return -1;
    return WithPlayer(handle, -1, [=](CZorPlayer* p) {
        return p->SetVideoParams(static_cast<int>(brightness), static_cast<int>(contrast),
                                 static_cast<int>(saturation), static_cast<int>(hue));
    });
}

int StreamClient_GetVideoParams(int handle, int* brightness, int* contrast, int* saturation, int* hue)
{
    return WithPlayer(handle, -1,
                      [=](CZorPlayer* p) { return p->GetVideoParams(brightness, contrast, saturation, hue); });
}

bool StreamClient_GetPlayPort(int handle, int* port)
{
    if (port == nullptr)
        return false;
    return WithPlayer(handle, false, [=](CZorPlayer* p) {
        int channel = p->GetPlayChannel();
        if (channel < 0)
            return false;
        *port = channel;
        return true;
    });
}

int StreamClient_SetDDrawDevice(int /*handle*/)
{
    return 0;
}

int StreamClient_InitDDrawDevice(int /*handle*/)
{
    return 0;
}

void StreamClient_ReleaseDDrawDevice(int /*handle*/) {}

// ---- The ZORS_ names: each calls its StreamClient_ function. ---------------

int ZORS_CreatePlayer(IZorClientAdviseSink* sink, void* hWnd, DataCallBack dataCallBack, MsgCallBack msgCallBack,
                      int linkMode)
{
    return StreamClient_CreatePlayer(sink, hWnd, dataCallBack, msgCallBack, linkMode);
}
int ZORS_SetProtocol(int handle, int profile) { return StreamClient_SetProtocol(handle, profile); }
int ZORS_OpenURL(int handle, char* url, int user) { return StreamClient_OpenURL(handle, url, user); }
int ZORS_Play(int handle) { return StreamClient_Play(handle); }
int ZORS_Pause(int handle) { return StreamClient_Pause(handle); }
int ZORS_Resume(int handle) { return StreamClient_Resume(handle); }
int ZORS_RandomPlay(int handle, unsigned long seconds) { return StreamClient_RandomPlay(handle, seconds); }
int ZORS_ChangeRate(int handle, int rate) { return StreamClient_ChangeRate(handle, rate); }
int ZORS_Stop(int handle) { return StreamClient_Stop(handle); }
int ZORS_Destroy(int handle) { return StreamClient_Destroy(handle); }
int ZORS_GetCurTime(int handle, unsigned long* time) { return StreamClient_GetCurTime(handle, time); }
int ZORS_SetVolume(int handle, unsigned short volume) { return StreamClient_SetVolume(handle, volume); }
int ZORS_OpenSound(int handle, bool exclusive) { return StreamClient_OpenSound(handle, exclusive); }
int ZORS_CloseSound(int handle) { return StreamClient_CloseSound(handle); }
int ZORS_ThrowBFrameNum(int handle, unsigned int count) { return StreamClient_ThrowBFrameNum(handle, count); }
int ZORS_RefreshPlay(int handle) { return StreamClient_RefreshPlay(handle); }
int ZORS_GetHeader(int handle, char* buffer, int size) { return StreamClient_GetHeader(handle, buffer, size); }
int ZORS_ResetDataCallBack(int handle, DataCallBack dataCallBack)
{
    return StreamClient_ResetDataCallBack(handle, dataCallBack);
}
int ZORS_ResetWndHandle(int handle, void* hWnd) { return StreamClient_ResetWndHandle(handle, hWnd); }
int ZORS_GrabPic(int handle, const char* path, unsigned short type) { return StreamClient_GrabPic(handle, path, type); }
int ZORS_PTZControl(int handle, unsigned int command, int param1, int param2, int param3, int param4)
{
    return StreamClient_PTZControl(handle, command, param1, param2, param3, param4);
}
bool ZORS_PTZSelZoomIn(int handle, int* rect) { return StreamClient_PTZSelZoomIn(handle, rect); }
int ZORS_SetVideoParams(int handle, unsigned int brightness, unsigned int contrast, unsigned int saturation,
                        unsigned int hue)
{
    return StreamClient_SetVideoParams(handle, brightness, contrast, saturation, hue);
}
int ZORS_GetVideoParams(int handle, int* brightness, int* contrast, int* saturation, int* hue)
{
    return StreamClient_GetVideoParams(handle, brightness, contrast, saturation, hue);
}
bool ZORS_GetPlayPort(int handle, int* port) { return StreamClient_GetPlayPort(handle, port); }
int ZORS_SetDDrawDevice(int handle) { return StreamClient_SetDDrawDevice(handle); }
int ZORS_InitDDrawDevice(int handle) { return StreamClient_InitDDrawDevice(handle); }
void ZORS_ReleaseDDrawDevice(int handle) { StreamClient_ReleaseDDrawDevice(handle); }
