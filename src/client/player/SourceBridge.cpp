/*
 * Every function except Create and Discard calls the CRtspSource member of the same name with its
 * arguments unchanged and returns that member's result, so the player needs only this header. The
 * source pointer is dereferenced unchecked: it must be a non-null pointer obtained from Create.
 */
#include "player/SourceBridge.h"

#include <new>

#include "rtsp/RtspSource.h"

namespace sourcebridge {

CRtspSource* Create()
{
    // Nothrow new makes a failed allocation return null instead of throwing bad_alloc.
    return new (std::nothrow) CRtspSource();
}

void Discard(CRtspSource* source)
{
    // Deleting null does nothing.
    delete source;
}

int Init(CRtspSource* source, int index, int user, void* hWnd, IZorClientAdviseSink* sink, DataCallBack dataCallBack,
         MsgCallBack msgCallBack, int linkMode)
{
    // Arguments keep their order; the window handle and both callbacks go through as given.
    return source->Init(index, user, hWnd, sink, dataCallBack, msgCallBack, linkMode);
}

int InitNW(CRtspSource* source, int index, int user, void* hWnd, IZorClientAdviseSink* sink,
           DataCallBackNW dataCallBackNW, MsgCallBack msgCallBack, int linkMode)
{
    // This differs from Init only in the data callback's type, DataCallBackNW.
    return source->InitNW(index, user, hWnd, sink, dataCallBackNW, msgCallBack, linkMode);
}

int InitDownload(CRtspSource* source, int* progress, int index, int user, IZorClientAdviseSink* sink,
                 MsgCallBack msgCallBack, ProgressCallBack progressCallBack, int delay, int linkMode)
{
    // A download has no window handle; it adds the progress pointer, the progress callback and the
    // delay, in the same order the member takes them.
    return source->InitDownload(progress, index, user, sink, msgCallBack, progressCallBack, delay, linkMode);
}

void SetProtocol(CRtspSource* source, const protocol_choice& choice) { source->SetProtocol(choice); }
// The url is passed as given; no copy or length check is made here.
int Open(CRtspSource* source, const char* url) { return source->Open(url); }
int OpenDownload(CRtspSource* source, const char* url, const char* savePath)
{
    return source->OpenDownload(url, savePath);
}
// The member's result is returned as it is.
int Close(CRtspSource* source) { return source->Close(); }
int Destroy(CRtspSource* source) { return source->Destroy(); }

int Begin(CRtspSource* source) { return source->Begin(); }
int Pause(CRtspSource* source) { return source->Pause(); }
int Resume(CRtspSource* source) { return source->Resume(); }
// The seconds value is passed unchanged, with no range check.
int RandomBegin(CRtspSource* source, unsigned long seconds) { return source->RandomBegin(seconds); }
int ChangeRate(CRtspSource* source, int rate) { return source->ChangeRate(rate); }
// The pointer is handed on as given.
int GetCurTime(CRtspSource* source, unsigned long* time) { return source->GetCurTime(time); }
// The content and reply buffers, their sizes and the length pointer all pass through untouched.
int SetParameter(CRtspSource* source, char* content, int contentLength, char* reply, int replySize, int* replyLength)
{
    return source->SetParameter(content, contentLength, reply, replySize, replyLength);
}
int SetVolume(CRtspSource* source, unsigned short volume) { return source->SetVolume(volume); }
// The four parameters go through as given; their meaning depends on the command.
int PTZControl(CRtspSource* source, unsigned int command, int param1, int param2, int param3, int param4)
{
    return source->PTZControl(command, param1, param2, param3, param4);
}
int SetVideoParams(CRtspSource* source, int brightness, int contrast, int saturation, int hue)
{
    return source->SetVideoParams(brightness, contrast, saturation, hue);
}
// All four pointers are handed on as given.
int GetVideoParams(CRtspSource* source, int* brightness, int* contrast, int* saturation, int* hue)
{
    return source->GetVideoParams(brightness, contrast, saturation, hue);
}
int RefreshPlay(CRtspSource* source) { return source->RefreshPlay(); }
// The buffer and its size are passed as they are; any limit is applied by the member.
int GetHeader(CRtspSource* source, char* buffer, int size) { return source->GetHeader(buffer, size); }
int SetBufferSize(CRtspSource* source, int seconds) { return source->SetBufferSize(seconds); }
int OpenSound(CRtspSource* source, bool exclusive) { return source->OpenSound(exclusive); }
int CloseSound(CRtspSource* source) { return source->CloseSound(); }
int ThrowBFrameNum(CRtspSource* source, unsigned int count) { return source->ThrowBFrameNum(count); }
// The user value travels with the draw callback.
int RegisterDrawFun(CRtspSource* source, DrawCallBack draw, int user) { return source->RegisterDrawFun(draw, user); }
int GetPlayChannel(CRtspSource* source) { return source->GetPlayChannel(); }
// This replaces the data callback of a source that is already initialised.
int ResetDataCallBack(CRtspSource* source, DataCallBack dataCallBack) { return source->ResetDataCallBack(dataCallBack); }
int ResetWndHandle(CRtspSource* source, void* hWnd) { return source->ResetWndHandle(hWnd); }

}  // namespace sourcebridge
