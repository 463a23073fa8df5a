#include "player/ZorPlayer.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "Log.h"
#include "Syn.h"
#include "player/SourceBridge.h"
#include "rtspmsg/ZORURL.h"

namespace {

constexpr unsigned int StateBit(int state)
{
    return 1u << state;
}

constexpr unsigned int kAnyState =
    StateBit(PLAYER_OPENED) | StateBit(PLAYER_PLAYING) | StateBit(PLAYER_PAUSED) | StateBit(PLAYER_CLOSED);
constexpr unsigned int kNotClosed = kAnyState & ~StateBit(PLAYER_CLOSED);

}  // namespace

CZorPlayer::CZorPlayer(int index)
    : m_hWnd(nullptr),
      m_dataCallBack(nullptr),
      m_dataCallBackNW(nullptr),
      m_sink(nullptr),
      m_msgCallBack(nullptr),
      m_index(index),
      m_user(0),
      m_source(nullptr),
      m_state(PLAYER_CLOSED),
      m_linkMode(0),
      m_path(),
      m_delay(0),
      m_progress(nullptr),
      m_progressCallBack(nullptr)
{
    SpinLockInit(&m_lock, 4000);
}

CZorPlayer::~CZorPlayer()
{
    SpinFini(&m_lock);
}

int CZorPlayer::InitPlayer(void* hWnd, IZorClientAdviseSink* sink, DataCallBack dataCallBack,
                           MsgCallBack msgCallBack, int linkMode)
{
    CSpinGuard guard(&m_lock);
    if (!StoreReporting(sink, msgCallBack, linkMode))
        return -1;
    m_hWnd = hWnd;
    m_dataCallBack = dataCallBack;
    return 0;
}

int CZorPlayer::InitPlayerNW(void* hWnd, IZorClientAdviseSink* sink, DataCallBackNW dataCallBackNW,
                             MsgCallBack msgCallBack, int linkMode)
{
    CSpinGuard guard(&m_lock);
    if (!StoreReporting(sink, msgCallBack, linkMode))
        return -1;
    m_hWnd = hWnd;
    m_dataCallBackNW = dataCallBackNW;
    return 0;
}

int CZorPlayer::InitDownload(int* progress, IZorClientAdviseSink* sink, MsgCallBack msgCallBack,
                             ProgressCallBack progressCallBack, int delay, int linkMode)
{
    CSpinGuard guard(&m_lock);
    if (!StoreReporting(sink, msgCallBack, linkMode))
        return -1;
    m_progressCallBack = progressCallBack;
    m_progress = progress;
    m_delay = delay;
    return 0;
}

bool CZorPlayer::StoreReporting(IZorClientAdviseSink* sink, MsgCallBack msgCallBack, int linkMode)
{
    if (m_state == PLAYER_OPENED)
        return false;
    m_sink = sink;
    m_msgCallBack = msgCallBack;
    m_linkMode = linkMode;
    return true;
}

int CZorPlayer::SetProtocol(int profile)
{
    CSpinGuard guard(&m_lock);
    if (m_state != PLAYER_CLOSED || !protocol_choice::Valid(profile))
        return -1;
    m_protocol.profile = static_cast<protocol_profile>(profile);
    return 0;
}

int CZorPlayer::SetAudio(bool audio)
{
    CSpinGuard guard(&m_lock);
    if (m_state != PLAYER_CLOSED)
        return -1;
    m_protocol.audio = audio;
    return 0;
}

int CZorPlayer::OpenURL(const char* url, int user)
{
    CSpinGuard guard(&m_lock);
    if (m_state != PLAYER_CLOSED || url == nullptr)
        return -1;
    DropKeptSource();
    if (!AcceptUrl(url, user) || !CreateSource())
        return -1;
    // Before Init: the source's control thread starts with the profile's beat.
    sourcebridge::SetProtocol(m_source, m_protocol);
    int rc = m_dataCallBackNW != nullptr
                 ? sourcebridge::InitNW(m_source, m_index, m_user, m_hWnd, m_sink, m_dataCallBackNW, m_msgCallBack,
                                        m_linkMode)
                 : sourcebridge::Init(m_source, m_index, m_user, m_hWnd, m_sink, m_dataCallBack, m_msgCallBack,
                                      m_linkMode);
    if (AfterInit(rc) != 0)
        return -1;
    return MoveOn(sourcebridge::Open(m_source, url), PLAYER_OPENED);
}

int CZorPlayer::OpenDownload(const char* url, const char* savePath, int user)
{
    CSpinGuard guard(&m_lock);
    if (m_state != PLAYER_CLOSED || url == nullptr)
        return -1;
    DropKeptSource();
    if (!AcceptUrl(url, user) || !CreateSource())
        return -1;
    int rc = sourcebridge::InitDownload(m_source, m_progress, m_index, m_user, m_sink, m_msgCallBack,
                                        m_progressCallBack, m_delay, m_linkMode);
    if (AfterInit(rc) != 0)
        return -1;
    return MoveOn(sourcebridge::OpenDownload(m_source, url, savePath), PLAYER_OPENED);
}

bool CZorPlayer::AcceptUrl(const char* url, int user)
{
    try {
        CZORURL parsed(url);
        if (parsed.m_path.size() >= sizeof(m_path))
            return false;
        memcpy(m_path, parsed.m_path.c_str(), parsed.m_path.size() + 1);
        m_user = user;
        return parsed.m_valid && parsed.m_type == URL_RTSP;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CZorPlayer::CreateSource()
{
    m_source = sourcebridge::Create();
    return m_source != nullptr;
}

int CZorPlayer::AfterInit(int initResult)
{
    if (initResult == -1) {
        sourcebridge::Discard(m_source);
        m_source = nullptr;
    }
    return initResult;
}

// A source whose open failed still runs its control thread and may hold its
// connection; it is stopped as Destroy does rather than left behind.
void CZorPlayer::DropKeptSource()
{
    if (m_source == nullptr)
        return;
    sourcebridge::Destroy(m_source);
    m_source = nullptr;
}

bool CZorPlayer::IsLocalFile(const char* path)
{
    const char* slash = path != nullptr ? strrchr(path, '/') : nullptr;
    return slash == nullptr || strncmp(slash, "/av_stream", 10) != 0;
}

int CZorPlayer::MoveOn(int result, int next)
{
    if (result == 0)
        m_state = next;
    return result;
}

bool CZorPlayer::Ready(unsigned int states) const
{
    return m_source != nullptr && (states & StateBit(m_state)) != 0;
}

int CZorPlayer::Begin()
{
    CSpinGuard guard(&m_lock);
    if (!Ready(StateBit(PLAYER_OPENED))) {
        CLog::Printf(CLog::kError, "kqv--------client CZorPlayer Begin failed 1\n");
        return -1;
    }
    return MoveOn(sourcebridge::Begin(m_source), PLAYER_PLAYING);
}

int CZorPlayer::Pause()
{
    CSpinGuard guard(&m_lock);
    return Ready(StateBit(PLAYER_PLAYING)) ? MoveOn(sourcebridge::Pause(m_source), PLAYER_PAUSED) : -1;
}

int CZorPlayer::Resume()
{
    CSpinGuard guard(&m_lock);
    return Ready(StateBit(PLAYER_PAUSED)) ? MoveOn(sourcebridge::Resume(m_source), PLAYER_PLAYING) : -1;
}

int CZorPlayer::RandomBegin(unsigned long seconds)
{
    CSpinGuard guard(&m_lock);
    if (!Ready(StateBit(PLAYER_PLAYING) | StateBit(PLAYER_PAUSED)))
        return -1;
    return sourcebridge::RandomBegin(m_source, seconds);
}

int CZorPlayer::ChangeRate(int rate)
{
    CSpinGuard guard(&m_lock);
    return Ready(StateBit(PLAYER_PLAYING)) ? sourcebridge::ChangeRate(m_source, rate) : -1;
}

int CZorPlayer::GetCurTime(unsigned long* time)
{
    CSpinGuard guard(&m_lock);
    return Ready(StateBit(PLAYER_PLAYING)) ? sourcebridge::GetCurTime(m_source, time) : -1;
}

int CZorPlayer::SetParameter(char* content, int contentLength, char* reply, int replySize, int* replyLength)
{
    CSpinGuard guard(&m_lock);
    if (!Ready(StateBit(PLAYER_PLAYING)))
        return -1;
    return sourcebridge::SetParameter(m_source, content, contentLength, reply, replySize, replyLength);
}

int CZorPlayer::SetVolume(unsigned short volume)
{
    CSpinGuard guard(&m_lock);
    return Ready(kNotClosed) ? sourcebridge::SetVolume(m_source, volume) : -1;
}

// Camera controls apply to a live stream only, and while it plays.
bool CZorPlayer::CameraReady() const
{
    return !IsLocalFile(m_path) && Ready(StateBit(PLAYER_PLAYING));
}

int CZorPlayer::PTZControl(unsigned int command, int param1, int param2, int param3, int param4)
{
    CSpinGuard guard(&m_lock);
    return CameraReady() ? sourcebridge::PTZControl(m_source, command, param1, param2, param3, param4) : -1;
}

int CZorPlayer::SetVideoParams(int brightness, int contrast, int saturation, int hue)
{
    CSpinGuard guard(&m_lock);
    return CameraReady() ? sourcebridge::SetVideoParams(m_source, brightness, contrast, saturation, hue) : -1;
}

int CZorPlayer::GetVideoParams(int* brightness, int* contrast, int* saturation, int* hue)
{
    CSpinGuard guard(&m_lock);
    return CameraReady() ? sourcebridge::GetVideoParams(m_source, brightness, contrast, saturation, hue) : -1;
}

int CZorPlayer::RefreshPlay()
{
    CSpinGuard guard(&m_lock);
    return Ready(kAnyState) ? sourcebridge::RefreshPlay(m_source) : -1;
}

int CZorPlayer::GetHeader(char* buffer, int size)
{
    CSpinGuard guard(&m_lock);
    return Ready(kAnyState) ? sourcebridge::GetHeader(m_source, buffer, size) : -1;
}

int CZorPlayer::SetBufferSize(int seconds)
{
    CSpinGuard guard(&m_lock);
    return Ready(kAnyState) ? sourcebridge::SetBufferSize(m_source, seconds) : -1;
}

int CZorPlayer::OpenSound(bool exclusive)
{
    CSpinGuard guard(&m_lock);
    return Ready(kAnyState) ? sourcebridge::OpenSound(m_source, exclusive) : -1;
}

int CZorPlayer::CloseSound()
{
    CSpinGuard guard(&m_lock);
    return Ready(kAnyState) ? sourcebridge::CloseSound(m_source) : -1;
}

int CZorPlayer::ThrowBFrameNum(unsigned int count)
{
    CSpinGuard guard(&m_lock);
    return Ready(kAnyState) ? sourcebridge::ThrowBFrameNum(m_source, count) : -1;
}

int CZorPlayer::RegisterDrawFun(DrawCallBack draw, int user)
{
    CSpinGuard guard(&m_lock);
    return Ready(kAnyState) ? sourcebridge::RegisterDrawFun(m_source, draw, user) : -1;
}

int CZorPlayer::GetPlayChannel()
{
    CSpinGuard guard(&m_lock);
    return Ready(kAnyState) ? sourcebridge::GetPlayChannel(m_source) : -1;
}

// The callback is kept even without a source, for the next open.
int CZorPlayer::ResetDataCallBack(DataCallBack dataCallBack)
{
    CSpinGuard guard(&m_lock);
    m_dataCallBack = dataCallBack;
    return Ready(kAnyState) ? sourcebridge::ResetDataCallBack(m_source, dataCallBack) : -1;
}

int CZorPlayer::ResetWndHandle(void* hWnd)
{
    CSpinGuard guard(&m_lock);
    if (!Ready(kAnyState))
        return -1;
    m_hWnd = hWnd;
    return sourcebridge::ResetWndHandle(m_source, hWnd);
}

void* CZorPlayer::GetWndSiteHandle()
{
    CSpinGuard guard(&m_lock);
    return m_hWnd;
}

// A closed player's kept source (from a failed open) is stopped too, but the
// call is still refused.
int CZorPlayer::Stop()
{
    CSpinGuard guard(&m_lock);
    if (m_state == PLAYER_CLOSED) {
        DropKeptSource();
        return -1;
    }
    if (m_source == nullptr)
        return -1;
    m_state = PLAYER_CLOSED;
    int rc = sourcebridge::Close(m_source);
    m_source = nullptr;
    return rc;
}

int CZorPlayer::Destroy()
{
    CSpinGuard guard(&m_lock);
    if (m_source == nullptr)
        return -1;
    m_state = PLAYER_CLOSED;
    int rc = sourcebridge::Destroy(m_source);
    m_source = nullptr;
    return rc;
}
