// What a player asks of the stream of the URL it has open: the player holds
// its source through this, so that a test can hand the player a stand-in.
// CRtspSource is the library's one implementation.
#ifndef SC_STREAM_SOURCE_H
#define SC_STREAM_SOURCE_H

#include <memory>

#include "StreamClient.h"
#include "rtsp/ProtocolProfile.h"
#include "StreamConsumers.h"

class CStreamEnd;

class IStreamSource {
public:
    // Starts the source for the consumers the player chose; 0 or -1.
    virtual int InitFor(const stream_consumers& who, IZorClientAdviseSink* sink, MsgCallBack msgCallBack,
                        int linkMode) = 0;
    // The profile Open speaks; called before Init. Downloads keep the dialect.
    virtual void SetProtocol(const protocol_choice& choice) = 0;
    virtual int Open(const char* url) = 0;
    virtual int OpenDownload(const char* url, const char* savePath) = 0;
    // Both hand the source to its control thread; the caller forgets it.
    virtual int Close() = 0;
    virtual int Destroy() = 0;
    // The source's threads, to wait for after Close or Destroy; null when
    // none calls the host.
    virtual std::shared_ptr<CStreamEnd> Ending() const { return nullptr; }
    // Deletes a source whose initialisation failed (no control thread runs).
    virtual void Discard() = 0;

    virtual int Begin() = 0;
    virtual int Pause() = 0;
    virtual int Resume() = 0;
    virtual int RandomBegin(unsigned long seconds) = 0;
    virtual int ChangeRate(int scale) = 0;
    virtual int GetCurTime(unsigned long* time) = 0;
    virtual int SetParameter(char* content, int contentLength, char* reply, int replySize, int* replyLength) = 0;
    virtual int SetVolume(unsigned short volume) = 0;
    virtual int PTZControl(unsigned int command, int param1, int param2, int param3, int param4) = 0;
    virtual int SetVideoParams(int brightness, int contrast, int saturation, int hue) = 0;
    virtual int GetVideoParams(int* brightness, int* contrast, int* saturation, int* hue) = 0;
    virtual int RefreshPlay() = 0;
    virtual int GetHeader(char* buffer, int size) = 0;
    virtual int SetBufferSize(int seconds) = 0;
    virtual int OpenSound(bool exclusive) = 0;
    virtual int CloseSound() = 0;
    virtual int ThrowBFrameNum(unsigned int count) = 0;
    virtual int RegisterDrawFun(DrawCallBack draw, int user) = 0;
    virtual int GetPlayChannel() = 0;
    virtual int ResetDataCallBack(DataCallBack dataCallBack) = 0;
    virtual int ResetWndHandle(void* hWnd) = 0;

protected:
    virtual ~IStreamSource() {}
};

#endif
