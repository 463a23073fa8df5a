// A stand-in stream source for the player's tests: it takes the place of the
// source calls in the player (the test defines every function of
// player/SourceBridge.h), records each call and answers with set results.
#ifndef SC_TEST_FAKE_SOURCE_H
#define SC_TEST_FAKE_SOURCE_H

#include <memory>
#include <string>
#include <vector>

#include "StreamClient.h"
#include "rtsp/ProtocolProfile.h"

class CRtspSource {
public:
    std::vector<std::string> calls;
    // Arguments of the last Init / InitNW / InitDownload.
    int index = -1;
    int user = -1;
    void* hWnd = nullptr;
    int linkMode = -1;
    DataCallBack dataCallBack = nullptr;
    DataCallBackNW dataCallBackNW = nullptr;
    int* progress = nullptr;
    int delay = -1;
    std::string savePath;
    protocol_choice protocol;  // of the last SetProtocol
    bool handedOff = false;  // Close, Destroy or Discard was called

    bool Called(const std::string& name) const;
};

// What the fake sources answer, and every source made so far.
struct FakeSources {
    bool createFails = false;
    int initResult = 0;
    int openResult = 0;
    int controlResult = 0;  // every other call
    std::vector<std::unique_ptr<CRtspSource>> made;

    static FakeSources& Get();
    void Reset();
};

#endif
