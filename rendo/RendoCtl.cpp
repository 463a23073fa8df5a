// The exported Rendo_* functions of the decoder stand-in. Port rules (a call
// out of order returns 0):
//   GetPort                          FREE -> ALLOCATED (lowest free port)
//   SetStreamOpenMode(0|1)           ALLOCATED
//   OpenStream                       ALLOCATED -> OPEN
//   InputData, ResetSourceBuffer     any stream state (OPEN, PLAYING, PAUSED, STOPPED)
//   Play                             any stream state -> PLAYING
//   Pause(1|0)                       PLAYING or PAUSED -> PAUSED | PLAYING
//   Stop                             any stream state -> STOPPED (clock back to 0)
//   CloseStream                      any stream state -> ALLOCATED
//   FreePort                         ALLOCATED -> FREE
//   Fast, Slow, GetPlayedTimeEx, SetVolume, sound, RefreshPlay,
//   ThrowBFrameNum                   any stream state
//   SetDisplayCallBack, RegisterDrawFun   ALLOCATED or any stream state
// Once SetDisplayCallBack or RegisterDrawFun returns on another thread, the
// callback it replaced is not running and will not be called again. Draw
// callbacks get the picture just shown as their device context (a
// RendoDrawContext); nothing is drawn on screen.
#pragma GCC visibility push(default)
#include "RendoApi.h"
#pragma GCC visibility pop

#include "RendoEngine.h"
#include "RendoPictureFile.h"

namespace {

CRendoEngine& Engine()
{
    return CRendoEngine::Instance();
}

// Moves a port with an open stream to `state`.
int MoveTo(int port, const char* name, unsigned allowed, int state)
{
    return Engine().Call(port, name, allowed, [state](CRendoPort& p) {
        p.SetState(state);
        return 1;
    });
}

// Accepts a call that only needs an open stream.
int Accept(int port, const char* name)
{
    return Engine().Call(port, name, CRendoPort::kStream, [](CRendoPort&) { return 1; });
}

}  // namespace

int Rendo_GetPort(int* port)
{
    return Engine().GetPort(port);
}

int Rendo_SetStreamOpenMode(int port, unsigned int mode)
{
    return Engine().Call(port, "Rendo_SetStreamOpenMode", CRendoPort::kAllocated, [mode](CRendoPort& p) {
        if (mode > 1)
            return 0;
        p.m_streamMode = static_cast<int>(mode);
        return 1;
    });
}

int Rendo_OpenStream(int port, unsigned char* header, unsigned int length, unsigned int bufSize)
{
    return Engine().OpenStream(port, header, length, bufSize);
}

int Rendo_InputData(int port, unsigned char* data, unsigned int length)
{
    return Engine().InputData(port, data, length);
}

int Rendo_Play(int port, void* hWnd)
{
    return Engine().Call(port, "Rendo_Play", CRendoPort::kStream, [hWnd](CRendoPort& p) {
        p.m_window = hWnd;
        p.SetState(RENDO_PORT_PLAYING);
        return 1;
    });
}

int Rendo_Pause(int port, unsigned int pause)
{
    if (pause > 1)
        return Engine().Call(port, "Rendo_Pause", 0, [](CRendoPort&) { return 0; });
    return MoveTo(port, "Rendo_Pause", CRendoPort::kStarted, pause ? RENDO_PORT_PAUSED : RENDO_PORT_PLAYING);
}

int Rendo_Stop(int port)
{
    return MoveTo(port, "Rendo_Stop", CRendoPort::kStream, RENDO_PORT_STOPPED);
}

int Rendo_ResetSourceBuffer(int port)
{
    return Engine().Call(port, "Rendo_ResetSourceBuffer", CRendoPort::kStream, [](CRendoPort& p) {
        p.ResetBuffer();
        return 1;
    });
}

int Rendo_CloseStream(int port)
{
    return Engine().CloseStream(port);
}

int Rendo_FreePort(int port)
{
    return Engine().FreePort(port);
}

int Rendo_Fast(int port)
{
    return Engine().Call(port, "Rendo_Fast", CRendoPort::kStream, [](CRendoPort& p) { return p.StepSpeed(1) ? 1 : 0; });
}

int Rendo_Slow(int port)
{
    return Engine().Call(port, "Rendo_Slow", CRendoPort::kStream, [](CRendoPort& p) { return p.StepSpeed(-1) ? 1 : 0; });
}

unsigned int Rendo_GetPlayedTimeEx(int port)
{
    unsigned int played = 0;
    Engine().Call(port, "Rendo_GetPlayedTimeEx", CRendoPort::kStream, [&played](CRendoPort& p) {
        played = p.PlayedMs();
        return 1;
    });
    return played;
}

int Rendo_SetVolume(int port, unsigned short volume)
{
    return Engine().Call(port, "Rendo_SetVolume", CRendoPort::kStream, [volume](CRendoPort& p) {
        p.m_volume = volume;
        return 1;
    });
}

int Rendo_PlaySound(int port)
{
    return Engine().PlaySound(port);
}

int Rendo_PlaySoundShare(int port)
{
    return Engine().Call(port, "Rendo_PlaySoundShare", CRendoPort::kStream, [](CRendoPort& p) {
        p.m_sharedSound = true;
        return 1;
    });
}

int Rendo_StopSoundShare(int port)
{
    return Engine().Call(port, "Rendo_StopSoundShare", CRendoPort::kStream, [](CRendoPort& p) {
        bool was = p.m_sharedSound;
        p.m_sharedSound = false;
        return was ? 1 : 0;
    });
}

int Rendo_StopSound(void)
{
    return Engine().StopSound();
}

int Rendo_RefreshPlay(int port)
{
    return Accept(port, "Rendo_RefreshPlay");
}

int Rendo_RegisterDrawFun(int port, RendoDrawCallBack draw, int user)
{
    return Engine().RegisterDrawFun(port, draw, user);
}

int Rendo_ThrowBFrameNum(int port, unsigned int count)
{
    return Engine().Call(port, "Rendo_ThrowBFrameNum", CRendoPort::kStream, [count](CRendoPort& p) {
        p.m_throwBFrames = count;
        return 1;
    });
}

int Rendo_SetDisplayCallBack(int port, RendoDisplayCallBack callBack)
{
    return Engine().SetDisplayCallBack(port, callBack);
}

int Rendo_ConvertToBmpFile(char* buffer, int size, int width, int height, int type, const char* path)
{
    return CRendoPictureFile::WriteBmp(buffer, size, width, height, type, path) ? 1 : 0;
}

int Rendo_ConvertToJpegFile(char* buffer, int size, int width, int height, int type, const char* path)
{
    return CRendoPictureFile::WriteJpeg(buffer, size, width, height, type, path) ? 1 : 0;
}
