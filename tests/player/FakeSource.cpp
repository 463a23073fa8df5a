#include "FakeSource.h"

#include <algorithm>

#include "player/ZorPlayer.h"

namespace {

IStreamSource* MakeFake()
{
    FakeSources& fake = FakeSources::Get();
    if (fake.createFails)
        return nullptr;
    fake.made.push_back(std::make_unique<FakeSource>());
    return fake.made.back().get();
}

}  // namespace

bool FakeSource::Called(const std::string& name) const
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
    createFails = false;
    initResult = openResult = controlResult = 0;
    made.clear();
    CZorPlayer::SetSourceFactory(MakeFake);
}

int FakeSource::Record(const char* name, int result)
{
    calls.push_back(name);
    return result;
}

int FakeSource::Control(const char* name)
{
    return Record(name, FakeSources::Get().controlResult);
}

int FakeSource::HandOff(const char* name)
{
    handedOff = true;
    return Record(name, 0);
}

void FakeSource::Remember(int newIndex, int newUser, void* window, int mode)
{
    index = newIndex;
    user = newUser;
    hWnd = window;
    linkMode = mode;
}

int FakeSource::Init(int newIndex, int newUser, void* window, IZorClientAdviseSink*, DataCallBack data, MsgCallBack,
                     int mode)
{
    Remember(newIndex, newUser, window, mode);
    dataCallBack = data;
    return Record("Init", FakeSources::Get().initResult);
}

int FakeSource::InitNW(int newIndex, int newUser, void* window, IZorClientAdviseSink*, DataCallBackNW data,
                       MsgCallBack, int mode)
{
    Remember(newIndex, newUser, window, mode);
    dataCallBackNW = data;
    return Record("InitNW", FakeSources::Get().initResult);
}

int FakeSource::InitDownload(int* percent, int newIndex, int newUser, IZorClientAdviseSink*, MsgCallBack,
                             ProgressCallBack, int newDelay, int mode)
{
    Remember(newIndex, newUser, nullptr, mode);
    progress = percent;
    delay = newDelay;
    return Record("InitDownload", FakeSources::Get().initResult);
}

int FakeSource::Open(const char*)
{
    return Record("Open", FakeSources::Get().openResult);
}

int FakeSource::OpenDownload(const char*, const char* path)
{
    savePath = path != nullptr ? path : "";
    return Record("OpenDownload", FakeSources::Get().openResult);
}
