/*
 * Keeps one player's state (closed, opened, playing, paused) and the stream source behind it, and
 * passes each control to the source only in the states that allow it, all under m_lock. Opening
 * parses the URL, gets a source from a replaceable factory, hands it its data consumers and opens
 * it. The state moves on only when the source's call returns 0. Stop and Destroy hand the source
 * over to its own threads and keep its CStreamEnd, which the caller collects with TakeEnding so it
 * can wait once its locks are released.
 */
#include "player/ZorPlayer.h"

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <new>

#include "Log.h"
#include "StreamEnd.h"
#include "Syn.h"
#include "player/LibraryPorts.h"
#include "rtsp/RtspSource.h"
#include "rtspmsg/ZORURL.h"

namespace {

// One bit per state: a set of allowed states is an OR of bits, and Ready tests membership with a
// single AND. State values must stay below 32 for the shift to be defined.
constexpr unsigned int StateBit(int state)
{
    return 1u << state;
}

constexpr unsigned int kAnyState =
    StateBit(PLAYER_OPENED) | StateBit(PLAYER_PLAYING) | StateBit(PLAYER_PAUSED) | StateBit(PLAYER_CLOSED);
// Opened, playing and paused.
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

// The part the three initialisations share: refused while opened; otherwise
// the sink, the message callback and the link mode are kept, then what
// `store` keeps of the initialisation's own values.
template <class Store>
int CZorPlayer::Prepare(IZorClientAdviseSink* sink, MsgCallBack msgCallBack, int linkMode, Store store)
{
    CSpinGuard guard(&m_lock);
    // Only the opened state refuses. A playing or paused player takes the new values, which are
    // read when the next open starts a source.
    if (m_state == PLAYER_OPENED)
        return -1;
    m_sink = sink;
    m_msgCallBack = msgCallBack;
    m_linkMode = linkMode;
    store();
    return 0;
}

int CZorPlayer::InitPlayer(void* hWnd, IZorClientAdviseSink* sink, DataCallBack dataCallBack,
                           MsgCallBack msgCallBack, int linkMode)
{
    return Prepare(sink, msgCallBack, linkMode, [&] {
        m_hWnd = hWnd;
        m_dataCallBack = dataCallBack;
    });
}

int CZorPlayer::InitPlayerNW(void* hWnd, IZorClientAdviseSink* sink, DataCallBackNW dataCallBackNW,
                             MsgCallBack msgCallBack, int linkMode)
{
    return Prepare(sink, msgCallBack, linkMode, [&] {
        m_hWnd = hWnd;
        m_dataCallBackNW = dataCallBackNW;
    });
}

int CZorPlayer::InitDownload(int* progress, IZorClientAdviseSink* sink, MsgCallBack msgCallBack,
                             ProgressCallBack progressCallBack, int delay, int linkMode)
{
    return Prepare(sink, msgCallBack, linkMode, [&] {
        m_progressCallBack = progressCallBack;
        m_progress = progress;
        m_delay = delay;
    });
}

int CZorPlayer::SetProtocol(int profile)
{
    CSpinGuard guard(&m_lock);
    // Only before an open; the stored choice is handed to the source by OpenURL.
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

// If Open fails, the state stays closed but the started source is kept; the next open, Stop or
// Destroy ends it. MoveOn makes the player opened only on 0.
int CZorPlayer::OpenURL(const char* url, int user)
{
    CSpinGuard guard(&m_lock);
    if (m_state != PLAYER_CLOSED || url == nullptr)
        return -1;
    DropKeptSource();
    if (!AcceptUrl(url, user) || !CreateSource())
        return -1;
    // Before Init: the source's control thread starts with the profile's beat.
    m_source->SetProtocol(m_protocol);
    if (StartSource(PlaybackConsumers()) != 0)
        return -1;
    return MoveOn(m_source->Open(url), PLAYER_OPENED);
}

int CZorPlayer::OpenDownload(const char* url, const char* savePath, int user)
{
    CSpinGuard guard(&m_lock);
    if (m_state != PLAYER_CLOSED || url == nullptr)
        return -1;
    DropKeptSource();
    if (!AcceptUrl(url, user) || !CreateSource())
        return -1;
    if (StartSource(DownloadConsumers(m_index, m_user, m_progressCallBack, m_progress, m_delay)) != 0)
        return -1;
    return MoveOn(m_source->OpenDownload(url, savePath), PLAYER_OPENED);
}

// The path and user are stored before validity is judged, so a URL that parses but is not valid
// RTSP still replaces m_path. A path that cannot fit with its terminator is refused, and so is an
// allocation failure.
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

namespace {

IStreamSource* MakeRtspSource()
{
    return new (std::nothrow) CRtspSource(LibraryPorts());
}

// Atomic, so a factory set on one thread is seen by opens on others.
std::atomic<CZorPlayer::SourceFactory> g_sourceFactory{MakeRtspSource};

}  // namespace

void CZorPlayer::SetSourceFactory(SourceFactory factory)
{
    // A null factory restores the default, so CreateSource always has one to call.
    g_sourceFactory = factory != nullptr ? factory : MakeRtspSource;
}

bool CZorPlayer::CreateSource()
{
    m_source = g_sourceFactory.load()();
    return m_source != nullptr;
}

// Once given, the callback with the file size takes the place of the other.
stream_consumers CZorPlayer::PlaybackConsumers() const
{
    if (m_dataCallBackNW != nullptr)
        return PlayConsumersNW(m_index, m_user, m_hWnd, m_dataCallBackNW);
    return PlayConsumers(m_index, m_user, m_hWnd, m_dataCallBack);
}

// Starts the new source for `who`; a source that refuses is discarded.
int CZorPlayer::StartSource(const stream_consumers& who)
{
    // A refused source is discarded rather than ended, so no CStreamEnd is kept for it.
    if (m_source->InitFor(who, m_sink, m_msgCallBack, m_linkMode) == 0)
        return 0;
    m_source->Discard();
    m_source = nullptr;
    return -1;
}

// A source whose open failed still runs its control thread and may hold its
// connection; it is stopped as Destroy does rather than left behind.
void CZorPlayer::DropKeptSource()
{
    if (m_source != nullptr)
        EndStream(&IStreamSource::Destroy);
}

// Hands the source over with `stop` (it is the source's own threads' from
// then on) and keeps its threads for TakeEnding.
int CZorPlayer::EndStream(int (IStreamSource::*stop)())
{
    // The state is closed and the ending taken before the stop call, because after that call the
    // source belongs to its threads and must not be touched. An ending not yet taken is replaced.
    m_state = PLAYER_CLOSED;
    m_ending = m_source->Ending();
    int rc = (m_source->*stop)();
    m_source = nullptr;
    return rc;
}

// Live only when the last segment starts with "av_stream": "/live/av_stream1" is live.
// "/rec/a.mp4", a path without a slash and a null path all count as local.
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
    // A closed player passes kAnyState only while it still holds the source left by a failed open.
    return m_source != nullptr && (states & StateBit(m_state)) != 0;
}

int CZorPlayer::Begin()
{
    CSpinGuard guard(&m_lock);
    if (!Ready(StateBit(PLAYER_OPENED))) {
        CLog::Printf(CLog::kError, "kqv--------client CZorPlayer Begin failed 1\n");
        return -1;
    }
    return MoveOn(m_source->Begin(), PLAYER_PLAYING);
}

int CZorPlayer::Pause()
{
    CSpinGuard guard(&m_lock);
    return Ready(StateBit(PLAYER_PLAYING)) ? MoveOn(m_source->Pause(), PLAYER_PAUSED) : -1;
}

int CZorPlayer::Resume()
{
    CSpinGuard guard(&m_lock);
    return Ready(StateBit(PLAYER_PAUSED)) ? MoveOn(m_source->Resume(), PLAYER_PLAYING) : -1;
}

int CZorPlayer::RandomBegin(unsigned long seconds)
{
    CSpinGuard guard(&m_lock);
    // Seeking is allowed while playing or paused and leaves the state unchanged.
    if (!Ready(StateBit(PLAYER_PLAYING) | StateBit(PLAYER_PAUSED)))
        return -1;
    return m_source->RandomBegin(seconds);
}

int CZorPlayer::ChangeRate(int rate)
{
    CSpinGuard guard(&m_lock);
    return Ready(StateBit(PLAYER_PLAYING)) ? m_source->ChangeRate(rate) : -1;
}

int CZorPlayer::GetCurTime(unsigned long* time)
{
    CSpinGuard guard(&m_lock);
    return Ready(StateBit(PLAYER_PLAYING)) ? m_source->GetCurTime(time) : -1;
}

int CZorPlayer::SetParameter(char* content, int contentLength, char* reply, int replySize, int* replyLength)
{
    CSpinGuard guard(&m_lock);
    if (!Ready(StateBit(PLAYER_PLAYING)))
        return -1;
    return m_source->SetParameter(content, contentLength, reply, replySize, replyLength);
}

int CZorPlayer::SetVolume(unsigned short volume)
{
    CSpinGuard guard(&m_lock);
    return Ready(kNotClosed) ? m_source->SetVolume(volume) : -1;
}

// Camera controls apply to a live stream only, and while it plays.
bool CZorPlayer::CameraReady() const
{
    return !IsLocalFile(m_path) && Ready(StateBit(PLAYER_PLAYING));
}

int CZorPlayer::PTZControl(unsigned int command, int param1, int param2, int param3, int param4)
{
    CSpinGuard guard(&m_lock);
    return CameraReady() ? m_source->PTZControl(command, param1, param2, param3, param4) : -1;
}

int CZorPlayer::SetVideoParams(int brightness, int contrast, int saturation, int hue)
{
    CSpinGuard guard(&m_lock);
    return CameraReady() ? m_source->SetVideoParams(brightness, contrast, saturation, hue) : -1;
}

int CZorPlayer::GetVideoParams(int* brightness, int* contrast, int* saturation, int* hue)
{
    CSpinGuard guard(&m_lock);
    return CameraReady() ? m_source->GetVideoParams(brightness, contrast, saturation, hue) : -1;
}

int CZorPlayer::RefreshPlay()
{
    CSpinGuard guard(&m_lock);
    return Ready(kAnyState) ? m_source->RefreshPlay() : -1;
}

int CZorPlayer::GetHeader(char* buffer, int size)
{
    CSpinGuard guard(&m_lock);
    return Ready(kAnyState) ? m_source->GetHeader(buffer, size) : -1;
}

int CZorPlayer::SetBufferSize(int seconds)
{
    CSpinGuard guard(&m_lock);
    return Ready(kAnyState) ? m_source->SetBufferSize(seconds) : -1;
}

int CZorPlayer::OpenSound(bool exclusive)
{
    CSpinGuard guard(&m_lock);
    return Ready(kAnyState) ? m_source->OpenSound(exclusive) : -1;
}

int CZorPlayer::CloseSound()
{
    CSpinGuard guard(&m_lock);
    return Ready(kAnyState) ? m_source->CloseSound() : -1;
}

int CZorPlayer::ThrowBFrameNum(unsigned int count)
{
    CSpinGuard guard(&m_lock);
    return Ready(kAnyState) ? m_source->ThrowBFrameNum(count) : -1;
}

int CZorPlayer::RegisterDrawFun(DrawCallBack draw, int user)
{
    CSpinGuard guard(&m_lock);
    return Ready(kAnyState) ? m_source->RegisterDrawFun(draw, user) : -1;
}

int CZorPlayer::GetPlayChannel()
{
    CSpinGuard guard(&m_lock);
    return Ready(kAnyState) ? m_source->GetPlayChannel() : -1;
}

// The callback is kept even without a source, for the next open.
int CZorPlayer::ResetDataCallBack(DataCallBack dataCallBack)
{
    CSpinGuard guard(&m_lock);
    m_dataCallBack = dataCallBack;
    return Ready(kAnyState) ? m_source->ResetDataCallBack(dataCallBack) : -1;
}

int CZorPlayer::ResetWndHandle(void* hWnd)
{
    CSpinGuard guard(&m_lock);
    // Unlike ResetDataCallBack, the window is stored only when a source exists.
    if (!Ready(kAnyState))
        return -1;
    m_hWnd = hWnd;
    return m_source->ResetWndHandle(hWnd);
}

void* CZorPlayer::GetWndSiteHandle()
{
    // Needs no source; returns the window from the last init or reset.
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
    return m_source != nullptr ? EndStream(&IStreamSource::Close) : -1;
}

std::shared_ptr<CStreamEnd> CZorPlayer::TakeEnding()
{
    CSpinGuard guard(&m_lock);
    // Moving the ending out leaves it empty, so a second call returns an empty pointer and only
    // one caller waits.
    return std::move(m_ending);
}

int CZorPlayer::Destroy()
{
    CSpinGuard guard(&m_lock);
    // Works in any state while a source exists, including one kept from a failed open; afterwards
    // the player is closed.
    return m_source != nullptr ? EndStream(&IStreamSource::Destroy) : -1;
}
