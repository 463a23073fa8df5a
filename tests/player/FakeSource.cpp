#include "FakeSource.h"

#include <algorithm>

#include "player/SourceBridge.h"

bool CRtspSource::Called(const std::string& name) const
{
    return std::find(calls.begin(), calls.end(), name) != calls.end();
}

FakeSources& FakeSources::Get()
{
    static FakeSources sources;
    return sources;
}

void FakeSources::Reset()
{
    *this = FakeSources();
}

namespace {

int Record(CRtspSource* source, const char* name, int result)
{
    source->calls.push_back(name);
    return result;
}

int Control(CRtspSource* source, const char* name)
{
    return Record(source, name, FakeSources::Get().controlResult);
}

int HandOff(CRtspSource* source, const char* name)
{
    source->handedOff = true;
    return Record(source, name, 0);
}

}  // namespace

namespace sourcebridge {

CRtspSource* Create()
{
    FakeSources& fake = FakeSources::Get();
    if (fake.createFails)
        return nullptr;
    fake.made.push_back(std::make_unique<CRtspSource>());
    return fake.made.back().get();
}

void Discard(CRtspSource* source)
{
    HandOff(source, "Discard");
}

static void Remember(CRtspSource* s, int index, int user, void* hWnd, int linkMode)
{
    s->index = index;
    s->user = user;
    s->hWnd = hWnd;
    s->linkMode = linkMode;
}

int Init(CRtspSource* s, int index, int user, void* hWnd, IZorClientAdviseSink*, DataCallBack dataCallBack,
         MsgCallBack, int linkMode)
{
    Remember(s, index, user, hWnd, linkMode);
    s->dataCallBack = dataCallBack;
    return Record(s, "Init", FakeSources::Get().initResult);
}

int InitNW(CRtspSource* s, int index, int user, void* hWnd, IZorClientAdviseSink*, DataCallBackNW dataCallBackNW,
           MsgCallBack, int linkMode)
{
    Remember(s, index, user, hWnd, linkMode);
    s->dataCallBackNW = dataCallBackNW;
    return Record(s, "InitNW", FakeSources::Get().initResult);
}

int InitDownload(CRtspSource* s, int* progress, int index, int user, IZorClientAdviseSink*, MsgCallBack,
                 ProgressCallBack, int delay, int linkMode)
{
    Remember(s, index, user, nullptr, linkMode);
    s->progress = progress;
    s->delay = delay;
    return Record(s, "InitDownload", FakeSources::Get().initResult);
}

void SetProtocol(CRtspSource* s, const protocol_choice& choice)
{
    s->protocol = choice;
}
int Open(CRtspSource* s, const char*) { return Record(s, "Open", FakeSources::Get().openResult); }
int OpenDownload(CRtspSource* s, const char*, const char* savePath)
{
    s->savePath = savePath != nullptr ? savePath : "";
    return Record(s, "OpenDownload", FakeSources::Get().openResult);
}
int Close(CRtspSource* s) { return HandOff(s, "Close"); }
int Destroy(CRtspSource* s) { return HandOff(s, "Destroy"); }

int Begin(CRtspSource* s) { return Control(s, "Begin"); }
int Pause(CRtspSource* s) { return Control(s, "Pause"); }
int Resume(CRtspSource* s) { return Control(s, "Resume"); }
int RandomBegin(CRtspSource* s, unsigned long) { return Control(s, "RandomBegin"); }
int ChangeRate(CRtspSource* s, int) { return Control(s, "ChangeRate"); }
int GetCurTime(CRtspSource* s, unsigned long*) { return Control(s, "GetCurTime"); }
int SetParameter(CRtspSource* s, char*, int, char*, int, int*) { return Control(s, "SetParameter"); }
int SetVolume(CRtspSource* s, unsigned short) { return Control(s, "SetVolume"); }
int PTZControl(CRtspSource* s, unsigned int, int, int, int, int) { return Control(s, "PTZControl"); }
int SetVideoParams(CRtspSource* s, int, int, int, int) { return Control(s, "SetVideoParams"); }
int GetVideoParams(CRtspSource* s, int*, int*, int*, int*) { return Control(s, "GetVideoParams"); }
int RefreshPlay(CRtspSource* s) { return Control(s, "RefreshPlay"); }
int GetHeader(CRtspSource* s, char*, int) { return Control(s, "GetHeader"); }
int SetBufferSize(CRtspSource* s, int) { return Control(s, "SetBufferSize"); }
int OpenSound(CRtspSource* s, bool) { return Control(s, "OpenSound"); }
int CloseSound(CRtspSource* s) { return Control(s, "CloseSound"); }
int ThrowBFrameNum(CRtspSource* s, unsigned int) { return Control(s, "ThrowBFrameNum"); }
int RegisterDrawFun(CRtspSource* s, DrawCallBack, int) { return Control(s, "RegisterDrawFun"); }
int GetPlayChannel(CRtspSource* s) { return Control(s, "GetPlayChannel"); }
int ResetDataCallBack(CRtspSource* s, DataCallBack) { return Control(s, "ResetDataCallBack"); }
int ResetWndHandle(CRtspSource* s, void*) { return Control(s, "ResetWndHandle"); }

}  // namespace sourcebridge
