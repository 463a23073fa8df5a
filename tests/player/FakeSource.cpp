/*
 * Implements the fake stream source and the shared settings it answers with. Reset installs
 * MakeFake as the player's source factory. Every source made is kept in FakeSources::made, and its
 * pointer stays valid until the next Reset. Each interface call appends its name to calls and
 * returns the result set in the singleton at the time of the call, so a test can change answers
 * between calls.
 */
#include "FakeSource.h"

#include <algorithm>

#include "player/ZorPlayer.h"

namespace {

// Gives null when creation is set to fail, so the player's handling of a failed factory can be
// tested.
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
    // A hand-off always returns 0 and ignores controlResult; handedOff stays true once set.
    handedOff = true;
    return Record(name, 0);
}

int FakeSource::InitFor(const stream_consumers& consumers, IZorClientAdviseSink*, MsgCallBack, int mode)
{
    // who.kind picks the recorded name: 0 gives Init, 1 InitNW, 2 InitDownload.
    static const char* const kNames[] = {"Init", "InitNW", "InitDownload"};
    who = consumers;
    linkMode = mode;
    return Record(kNames[who.kind], FakeSources::Get().initResult);
}

int FakeSource::Open(const char*)
{
    return Record("Open", FakeSources::Get().openResult);
}

int FakeSource::OpenDownload(const char*, const char* path)
{
    // A null save path is recorded as an empty string.
    savePath = path != nullptr ? path : "";
    return Record("OpenDownload", FakeSources::Get().openResult);
}
