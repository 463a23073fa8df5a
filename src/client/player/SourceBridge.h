// The calls a player makes on its stream source. The player sees the source
// only as an opaque pointer; these functions make each call on it. A null
// from Create means the source could not be allocated. Keep them out of line in
// SourceBridge.cpp: the player's tests link a fake set in their place
// (tests/player/FakeSource.cpp), so the two sets must stay the same.
#ifndef SC_SOURCE_BRIDGE_H
#define SC_SOURCE_BRIDGE_H

#include "StreamClient.h"
#include "rtsp/ProtocolProfile.h"

class CRtspSource;

namespace sourcebridge {

CRtspSource* Create();
// Deletes a source whose Init failed (its control thread never started).
void Discard(CRtspSource* source);

int Init(CRtspSource* source, int index, int user, void* hWnd, IZorClientAdviseSink* sink, DataCallBack dataCallBack,
         MsgCallBack msgCallBack, int linkMode);
int InitNW(CRtspSource* source, int index, int user, void* hWnd, IZorClientAdviseSink* sink,
           DataCallBackNW dataCallBackNW, MsgCallBack msgCallBack, int linkMode);
int InitDownload(CRtspSource* source, int* progress, int index, int user, IZorClientAdviseSink* sink,
                 MsgCallBack msgCallBack, ProgressCallBack progressCallBack, int delay, int linkMode);
// The profile Open speaks; downloads keep the dialect.
void SetProtocol(CRtspSource* source, const protocol_choice& choice);
int Open(CRtspSource* source, const char* url);
int OpenDownload(CRtspSource* source, const char* url, const char* savePath);
// Both hand the source to its control thread; the caller forgets it.
int Close(CRtspSource* source);
int Destroy(CRtspSource* source);

int Begin(CRtspSource* source);
int Pause(CRtspSource* source);
int Resume(CRtspSource* source);
int RandomBegin(CRtspSource* source, unsigned long seconds);
int ChangeRate(CRtspSource* source, int rate);
int GetCurTime(CRtspSource* source, unsigned long* time);
int SetParameter(CRtspSource* source, char* content, int contentLength, char* reply, int replySize, int* replyLength);
int SetVolume(CRtspSource* source, unsigned short volume);
int PTZControl(CRtspSource* source, unsigned int command, int param1, int param2, int param3, int param4);
int SetVideoParams(CRtspSource* source, int brightness, int contrast, int saturation, int hue);
int GetVideoParams(CRtspSource* source, int* brightness, int* contrast, int* saturation, int* hue);
int RefreshPlay(CRtspSource* source);
int GetHeader(CRtspSource* source, char* buffer, int size);
int SetBufferSize(CRtspSource* source, int seconds);
int OpenSound(CRtspSource* source, bool exclusive);
int CloseSound(CRtspSource* source);
int ThrowBFrameNum(CRtspSource* source, unsigned int count);
int RegisterDrawFun(CRtspSource* source, DrawCallBack draw, int user);
int GetPlayChannel(CRtspSource* source);
int ResetDataCallBack(CRtspSource* source, DataCallBack dataCallBack);
int ResetWndHandle(CRtspSource* source, void* hWnd);

}  // namespace sourcebridge

#endif
