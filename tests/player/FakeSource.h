// A stand-in stream source for the player's tests: the player makes it
// through its source factory, and it records each call and answers with set
// results.
#ifndef SC_TEST_FAKE_SOURCE_H
#define SC_TEST_FAKE_SOURCE_H

#include <memory>
#include <string>
#include <vector>

#include "StreamClient.h"
#include "rtsp/ProtocolProfile.h"
#include "rtsp/StreamSource.h"

class FakeSource : public IStreamSource {
public:
    std::vector<std::string> calls;
    // Arguments of the last InitFor.
    stream_consumers who;
    int linkMode = -1;
    std::string savePath;
    protocol_choice protocol;  // of the last SetProtocol
    bool handedOff = false;  // Close, Destroy or Discard was called

    bool Called(const std::string& name) const;
    ~FakeSource() override {}

    // Recorded as "Init", "InitNW" or "InitDownload" by the kind of `who`.
    int InitFor(const stream_consumers& who, IZorClientAdviseSink* sink, MsgCallBack msgCallBack,
                int linkMode) override;
    void SetProtocol(const protocol_choice& choice) override { protocol = choice; }
    int Open(const char* url) override;
    int OpenDownload(const char* url, const char* savePath) override;
    int Close() override { return HandOff("Close"); }
    int Destroy() override { return HandOff("Destroy"); }
    void Discard() override { HandOff("Discard"); }

    int Begin() override { return Control("Begin"); }
    int Pause() override { return Control("Pause"); }
    int Resume() override { return Control("Resume"); }
    int RandomBegin(unsigned long) override { return Control("RandomBegin"); }
    int ChangeRate(int) override { return Control("ChangeRate"); }
    int GetCurTime(unsigned long*) override { return Control("GetCurTime"); }
    int SetParameter(char*, int, char*, int, int*) override { return Control("SetParameter"); }
    int SetVolume(unsigned short) override { return Control("SetVolume"); }
    int PTZControl(unsigned int, int, int, int, int) override { return Control("PTZControl"); }
    int SetVideoParams(int, int, int, int) override { return Control("SetVideoParams"); }
    int GetVideoParams(int*, int*, int*, int*) override { return Control("GetVideoParams"); }
    int RefreshPlay() override { return Control("RefreshPlay"); }
    int GetHeader(char*, int) override { return Control("GetHeader"); }
    int SetBufferSize(int) override { return Control("SetBufferSize"); }
    int OpenSound(bool) override { return Control("OpenSound"); }
    int CloseSound() override { return Control("CloseSound"); }
    int ThrowBFrameNum(unsigned int) override { return Control("ThrowBFrameNum"); }
    int RegisterDrawFun(DrawCallBack, int) override { return Control("RegisterDrawFun"); }
    int GetPlayChannel() override { return Control("GetPlayChannel"); }
    int ResetDataCallBack(DataCallBack) override { return Control("ResetDataCallBack"); }
    int ResetWndHandle(void*) override { return Control("ResetWndHandle"); }

private:
    int Record(const char* name, int result);
    int Control(const char* name);
    int HandOff(const char* name);
};

// What the fake sources answer, and every source made so far (owned here:
// the player hands them off but never deletes them).
struct FakeSources {
    bool createFails = false;
    int initResult = 0;
    int openResult = 0;
    int controlResult = 0;  // every other call
    std::vector<std::unique_ptr<FakeSource>> made;

    static FakeSources& Get();
    // Clears the answers and the sources made, and makes the players use
    // fake sources.
    void Reset();
};

#endif
