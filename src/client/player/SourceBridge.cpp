// The player's calls on its stream source, each the same-named operation of
// CRtspSource.
#include "player/SourceBridge.h"

#include <new>

#include "rtsp/RtspSource.h"

namespace sourcebridge {

CRtspSource* Create() { return new (std::nothrow) CRtspSource(); }
void Discard(CRtspSource* source) { delete source; }

int Init(CRtspSource* s, int index, int user, void* hWnd, IZorClientAdviseSink* sink, DataCallBack dataCallBack,
         MsgCallBack msgCallBack, int linkMode)
{
    return s->Init(index, user, hWnd, sink, dataCallBack, msgCallBack, linkMode);
}
int InitNW(CRtspSource* s, int index, int user, void* hWnd, IZorClientAdviseSink* sink, DataCallBackNW dataCallBackNW,
           MsgCallBack msgCallBack, int linkMode)
{
    return s->InitNW(index, user, hWnd, sink, dataCallBackNW, msgCallBack, linkMode);
}
int InitDownload(CRtspSource* s, int* progress, int index, int user, IZorClientAdviseSink* sink,
                 MsgCallBack msgCallBack, ProgressCallBack progressCallBack, int delay, int linkMode)
{
    return s->InitDownload(progress, index, user, sink, msgCallBack, progressCallBack, delay, linkMode);
}
int Open(CRtspSource* s, const char* url) { return s->Open(url); }
int OpenDownload(CRtspSource* s, const char* url, const char* savePath) { return s->OpenDownload(url, savePath); }
int Close(CRtspSource* s) { return s->Close(); }
int Destroy(CRtspSource* s) { return s->Destroy(); }

int Begin(CRtspSource* s) { return s->Begin(); }
int Pause(CRtspSource* s) { return s->Pause(); }
int Resume(CRtspSource* s) { return s->Resume(); }
int RandomBegin(CRtspSource* s, unsigned long seconds) { return s->RandomBegin(seconds); }
int ChangeRate(CRtspSource* s, int rate) { return s->ChangeRate(rate); }
int GetCurTime(CRtspSource* s, unsigned long* time) { return s->GetCurTime(time); }
int SetParameter(CRtspSource* s, char* content, int contentLength, char* reply, int replySize, int* replyLength)
{
    return s->SetParameter(content, contentLength, reply, replySize, replyLength);
}
int SetVolume(CRtspSource* s, unsigned short volume) { return s->SetVolume(volume); }
int PTZControl(CRtspSource* s, unsigned int command, int param1, int param2, int param3, int param4)
{
    return s->PTZControl(command, param1, param2, param3, param4);
}
int SetVideoParams(CRtspSource* s, int brightness, int contrast, int saturation, int hue)
{
    return s->SetVideoParams(brightness, contrast, saturation, hue);
}
int GetVideoParams(CRtspSource* s, int* brightness, int* contrast, int* saturation, int* hue)
{
    return s->GetVideoParams(brightness, contrast, saturation, hue);
}
int RefreshPlay(CRtspSource* s) { return s->RefreshPlay(); }
int GetHeader(CRtspSource* s, char* buffer, int size) { return s->GetHeader(buffer, size); }
int SetBufferSize(CRtspSource* s, int seconds) { return s->SetBufferSize(seconds); }
int OpenSound(CRtspSource* s, bool exclusive) { return s->OpenSound(exclusive); }
int CloseSound(CRtspSource* s) { return s->CloseSound(); }
int ThrowBFrameNum(CRtspSource* s, unsigned int count) { return s->ThrowBFrameNum(count); }
int RegisterDrawFun(CRtspSource* s, DrawCallBack draw, int user) { return s->RegisterDrawFun(draw, user); }
int GetPlayChannel(CRtspSource* s) { return s->GetPlayChannel(); }
int ResetDataCallBack(CRtspSource* s, DataCallBack dataCallBack) { return s->ResetDataCallBack(dataCallBack); }
int ResetWndHandle(CRtspSource* s, void* hWnd) { return s->ResetWndHandle(hWnd); }

}  // namespace sourcebridge
