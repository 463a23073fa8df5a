/*
 * Drives one decoder port per received stream. Init picks a channel and a window, and OnHeader
 * keeps the stream header and opens a fresh port with it. OnPacket then feeds that port from the
 * receive thread, while the On* controls move a small play state (playing, paused, stopped)
 * through decoder calls. Each public call takes m_lock, and most are gated by IsReady, so a
 * control made before a successful OnHeader gets -1. A buffer time set with OnSetBufferSize defers
 * the decoder's play until that many seconds after the first packet that follows a start.
 */
#include "player/ZORH264Renderer.h"

#include <stdio.h>
#include <string.h>

#include "Log.h"
#include "Syn.h"
#include "player/RendoLib.h"

namespace {

const long kChannels = 100;
const unsigned int kSourceBufferSize = 0x140000;
// With kInputRetryMs, a packet the decoder keeps refusing is tried four times, with about 400 ms
// of sleep in all, before it is dropped.
const int kInputAttempts = 4;
const unsigned int kInputRetryMs = 100;

CRendoLib& Rendo()
{
    return CRendoLib::Instance();
}

}  // namespace

CZORH264Renderer::CZORH264Renderer()
    : m_channel(-1), m_hWnd(nullptr), m_init(false), m_header(), m_headerLen(0), m_fileMode(false),
      m_playState(RENDER_STOPPED), m_bufferSeconds(0), m_delayStart(false), m_delayStartTick(0), m_soundMode(0),
      m_port(-1)
{
    SpinLockInit(&m_lock, 0);
}

CZORH264Renderer::~CZORH264Renderer()
{
    Release();
    SpinFini(&m_lock);
}

// The port exists only after a successful OnHeader, so this is false between Init and the header,
// and after Release or a failed OnHeader.
bool CZORH264Renderer::IsReady() const
{
    return m_init && m_channel >= 0 && m_port >= 0;
}

// Called with m_lock held. The stream is closed before its port is freed, and the port is marked
// unset, so a second call does nothing.
void CZORH264Renderer::ClosePort()
{
    if (m_port < 0)
        return;
    Rendo().Rendo_CloseStream(m_port);
    Rendo().Rendo_FreePort(m_port);
    m_port = -1;
}

// The index is folded into 0..99: index 105 gives channel 5. A negative index is refused and
// changes nothing. No port is taken here; that waits for OnHeader.
int CZORH264Renderer::Init(long index, void* hWnd, bool fileMode)
{
    CSpinGuard guard(&m_lock);
    if (index < 0)
        return -1;
    m_channel = static_cast<int>(index % kChannels);
    m_hWnd = hWnd;
    m_fileMode = fileMode;
    m_init = true;
    return 0;
}

// The play state, buffer time, delayed-start flag and sound mode are left as they were. Only the
// header stores and the port are cleared.
int CZORH264Renderer::Release()
{
    CSpinGuard guard(&m_lock);
    if (m_init && m_channel != -1)
        ClosePort();
    m_init = false;
    m_channel = -1;
    m_hWnd = nullptr;
    m_headerLen = 0;
    memset(m_header, 0, sizeof(m_header));
    m_sdpHeader.clear();
    return 0;
}

// Matches text that starts with "v=0" followed by a line break. The null and length tests come
// first, so memcmp never reads a header shorter than 4 bytes.
bool CZORH264Renderer::IsSdp(const void* header, int length)
{
    const char* text = static_cast<const char*>(header);
    return header != nullptr && length >= 4 && memcmp(text, "v=0", 3) == 0 && (text[3] == '\r' || text[3] == '\n');
}

// The header is stored even when the renderer has no channel; -1 is returned only afterwards.
// Clearing both stores means only one of them ever holds a header. Any previous port is closed
// first, so each header gets a fresh decoder stream.
int CZORH264Renderer::OnHeader(const void* header, int length)
{
    CSpinGuard guard(&m_lock);
    // The header buffer holds kHeaderSize bytes; a longer header is refused
    // rather than cut, since a cut header would only mislead the decoder.
    const bool sdp = IsSdp(header, length);
    // A 41-byte binary header is over the 40-byte limit and is refused, while an SDP may be up to
    // 16384 bytes.
    if (length < 0 || length > (sdp ? kMaxSdpHeader : kHeaderSize) || (header == nullptr && length > 0))
        return -1;
    m_headerLen = length;
    memset(m_header, 0, sizeof(m_header));
    m_sdpHeader.clear();
    if (sdp)
        m_sdpHeader.assign(static_cast<const char*>(header), static_cast<size_t>(length));
    else if (length > 0)
        memcpy(m_header, header, static_cast<size_t>(length));
    if (!m_init || m_channel == -1)
        return -1;
    ClosePort();
    // A negative port counts as failure even when the library reports success. Resetting m_port
    // keeps IsReady false.
    if (!Rendo().Rendo_GetPort(&m_port) || m_port < 0) {
        m_port = -1;
        return -1;
    }
    Rendo().Rendo_SetStreamOpenMode(m_port, m_fileMode ? 1 : 0);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(sdp ? &m_sdpHeader[0] : m_header);
    return Rendo().Rendo_OpenStream(m_port, bytes, static_cast<unsigned int>(m_headerLen), kSourceBufferSize) ? 0 : -1;
}

// Runs on the receive thread. A length of 0 is passed on to the decoder. Readiness is checked
// again on each attempt, so a control that closes the port during the sleep ends the loop with -1.
int CZORH264Renderer::OnPacket(const void* data, int length)
{
    if (data == nullptr || length < 0)
        return -1;
    unsigned char* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
    // The lock is given up while sleeping, so a control waits for at most one
    // decoder call.
    for (int attempt = 0; attempt < kInputAttempts; ++attempt) {
        {
            CSpinGuard guard(&m_lock);
            if (!IsReady())
                return -1;
            if (Rendo().Rendo_InputData(m_port, bytes, static_cast<unsigned int>(length))) {
                DelayedStart();
                return 0;
            }
        }
        MF_Sleep(kInputRetryMs);
        CLog::Printf(CLog::kError, "**********input Data error!\n");
    }
    return 0;  // the decoder stayed full: the packet is dropped
}

// Runs under m_lock after each accepted packet. The first such packet stamps the tick, and play
// starts on the first packet more than m_bufferSeconds later. With 2 s and a stamp of 10000, a
// packet at 12000 waits and one at 12001 starts play. Unsigned subtraction keeps this right across
// a tick wrap.
void CZORH264Renderer::DelayedStart()
{
    if (!m_delayStart)
        return;
    unsigned int now = GetTickTime();
    if (m_delayStartTick == 0)
        m_delayStartTick = now;
    if (now - m_delayStartTick <= static_cast<unsigned int>(m_bufferSeconds) * 1000u)
        return;
    m_delayStart = false;
    m_delayStartTick = 0;
    Rendo().Rendo_Play(m_port, m_hWnd);
}

// From stopped, the source buffer is emptied and play starts at once, or is deferred when a buffer
// time is set. From paused, Rendo_Pause(port, 0) unpauses. When already playing, nothing is called
// and 0 is returned.
int CZORH264Renderer::OnBegin()
{
    CSpinGuard guard(&m_lock);
    if (!IsReady())
        return -1;
    int ok = 1;
    if (m_playState == RENDER_STOPPED) {
        Rendo().Rendo_ResetSourceBuffer(m_port);
        if (m_bufferSeconds > 0) {
            // The decoder starts once the buffer time has passed after the
            // next packet; arming it here also covers a start after a stop.
            m_delayStart = true;
            m_delayStartTick = 0;
            m_playState = RENDER_PLAYING;
            return 0;
        }
        ok = Rendo().Rendo_Play(m_port, m_hWnd);
    } else if (m_playState == RENDER_PAUSED) {
        ok = Rendo().Rendo_Pause(m_port, 0);
    }
    if (!ok)
        return -1;
    m_playState = RENDER_PLAYING;
    return 0;
}

int CZORH264Renderer::CallWhenReady(int (CRendoLib::*call)(int))
{
    CSpinGuard guard(&m_lock);
    if (!IsReady())
        return -1;
    (Rendo().*call)(m_port);
    return 0;
}

int CZORH264Renderer::OnRandomBegin()
{
    return CallWhenReady(&CRendoLib::Rendo_ResetSourceBuffer);
}

int CZORH264Renderer::OnPause()
{
    CSpinGuard guard(&m_lock);
    if (!IsReady() || m_playState != RENDER_PLAYING || !Rendo().Rendo_Pause(m_port, 1))
        return -1;
    m_playState = RENDER_PAUSED;
    return 0;
}

// Refused when already stopped. The buffer is emptied after the decoder stops, so the next OnBegin
// starts from fresh data.
int CZORH264Renderer::OnStop()
{
    CSpinGuard guard(&m_lock);
    if (!IsReady() || m_playState == RENDER_STOPPED || !Rendo().Rendo_Stop(m_port))
        return -1;
    Rendo().Rendo_ResetSourceBuffer(m_port);
    m_playState = RENDER_STOPPED;
    return 0;
}

// The time is written only while playing. Paused or stopped, *time keeps the caller's value and 0
// is still returned.
int CZORH264Renderer::OnGetCurTime(unsigned long* time)
{
    CSpinGuard guard(&m_lock);
    if (!IsReady() || time == nullptr)
        return -1;
    if (m_playState == RENDER_PLAYING)
        *time = Rendo().Rendo_GetPlayedTimeEx(m_port);
    return 0;
}

// Outside playing, nothing is sent to the decoder, but the call still returns 0. A rate of 0 sends
// nothing.
int CZORH264Renderer::OnChangeRate(int rate)
{
    CSpinGuard guard(&m_lock);
    if (!IsReady())
        return -1;
    if (m_playState == RENDER_PLAYING) {
        if (rate > 0)
            Rendo().Rendo_Fast(m_port);
        else if (rate < 0)
            Rendo().Rendo_Slow(m_port);
    }
    return 0;
}

int CZORH264Renderer::OnSetVolume(unsigned short volume)
{
    CSpinGuard guard(&m_lock);
    if (!IsReady())
        return -1;
    if (m_playState != RENDER_STOPPED)
        Rendo().Rendo_SetVolume(m_port, volume);
    return 0;
}

int CZORH264Renderer::OnRefreshPlay()
{
    return CallWhenReady(&CRendoLib::Rendo_RefreshPlay);
}

int CZORH264Renderer::OnRegisterDrawFun(DrawCallBack draw, int user)
{
    CSpinGuard guard(&m_lock);
    if (!IsReady())
        return -1;
    Rendo().Rendo_RegisterDrawFun(m_port, draw, user);
    return 0;
}

// Needs Init but no port, so it may come before the header. The value takes effect at the next
// OnBegin from stopped.
int CZORH264Renderer::OnSetBufferSize(int seconds)
{
    CSpinGuard guard(&m_lock);
    if (!m_init || m_channel < 0 || seconds < 0 || seconds > kMaxBufferSeconds)
        return -1;
    m_bufferSeconds = seconds;
    m_delayStart = true;
    return 0;
}

int CZORH264Renderer::GetPlayChannel()
{
    CSpinGuard guard(&m_lock);
    return m_port;
}

// The order is Init, OnHeader, then OnBegin, since OnBegin needs the port that OnHeader opens. The
// recursive lock lets these locked calls run inside this one. A null window leaves the renderer
// released and returns 0. A failing step undoes the earlier ones and returns -1.
int CZORH264Renderer::ResetWndHandle(void* hWnd, int index, char* header, int length, bool fileMode)
{
    CSpinGuard guard(&m_lock);
    if (hWnd == m_hWnd)
        return 0;
    if (m_playState != RENDER_STOPPED)
        OnStop();
    Release();
    if (hWnd == nullptr)
        return 0;
    if (Init(index, hWnd, fileMode) == -1) {
        CLog::Printf(CLog::kError, "kqv--------client CZORH264Renderer ResetWndHandle failed 1\n");
        return -1;
    }
    if (OnHeader(header, length) == -1) {
        CLog::Printf(CLog::kError, "kqv--------client CZORH264Renderer ResetWndHandle failed 2\n");
        Release();
        return -1;
    }
    if (OnBegin() == -1) {
        CLog::Printf(CLog::kError, "kqv--------client CZORH264Renderer ResetWndHandle failed 3\n");
        OnStop();
        Release();
        return -1;
    }
    return 0;
}

// m_soundMode records the kind opened (2 exclusive, 1 shared) so that OnCloseSound calls the
// matching stop.
int CZORH264Renderer::OnOpenSound(bool exclusive)
{
    CSpinGuard guard(&m_lock);
    if (!IsReady())
        return -1;
    if (exclusive) {
        Rendo().Rendo_PlaySound(m_port);
        m_soundMode = 2;
    } else {
        Rendo().Rendo_PlaySoundShare(m_port);
        m_soundMode = 1;
    }
    return 0;
}

int CZORH264Renderer::OnCloseSound()
{
    CSpinGuard guard(&m_lock);
    if (!IsReady())
        return -1;
    if (m_soundMode == 1)
        Rendo().Rendo_StopSoundShare(m_port);
    else if (m_soundMode == 2)
        Rendo().Rendo_StopSound();
    m_soundMode = 0;
    return 0;
}

// Needs only a channel. Without a port, the count is dropped and 0 is returned.
int CZORH264Renderer::OnThrowBFrameNum(unsigned int count)
{
    CSpinGuard guard(&m_lock);
    if (m_channel < 0)
        return -1;
    if (m_port >= 0)
        Rendo().Rendo_ThrowBFrameNum(m_port, count);
    return 0;
}
