// Controls of the stream source: the RTSP requests the host asks for, the
// renderer steps after their answers, and the renderer controls.
#include <cstring>

#include "Syn.h"
#include "render/ZORH264Renderer.h"
#include "rtsp/RtspClient.h"
#include "rtsp/RtspSource.h"
#include "rtspmsg/ZORURL.h"
#include "transport/TransportWrapper.h"

int CRtspSource::Begin()
{
    // Every RTSP control holds the recursive lock for the whole exchange, so the answer handlers
    // below run while it is still held.
    CSpinGuard guard(&m_lock);
    // With a standard session, its PLAY result goes through AfterStandard with the renderer's
    // OnBegin step; otherwise the dialect client sends PLAY, and -1 is returned when there is no
    // client.
    if (m_std)
        return AfterStandard(m_std->Play(), &CZORH264Renderer::OnBegin);
    return m_client != nullptr ? m_client->SendPlay(0, 0) : -1;
}

int CRtspSource::RandomBegin(unsigned long seconds)
{
    CSpinGuard guard(&m_lock);
    if (m_std)
        return AfterStandard(m_std->Seek(seconds), &CZORH264Renderer::OnRandomBegin);
    return m_client != nullptr ? m_client->SendRandomPlay(seconds, 0) : -1;
}

int CRtspSource::Pause()
{
    CSpinGuard guard(&m_lock);
    if (m_std)
        return AfterStandard(m_std->Pause(), &CZORH264Renderer::OnPause);
    return m_client != nullptr ? m_client->SendPause() : -1;
}

// A resumed standard stream reuses the renderer's OnBegin step, just as Begin does.
int CRtspSource::Resume()
{
    CSpinGuard guard(&m_lock);
    if (m_std)
        return AfterStandard(m_std->Resume(), &CZORH264Renderer::OnBegin);
    return m_client != nullptr ? m_client->SendResume() : -1;
}

int CRtspSource::ChangeRate(int scale)
{
    CSpinGuard guard(&m_lock);
    // The standard rate change is returned as it is, with no renderer step after it.
    if (m_std)
        return m_std->Rate(scale);
    return m_client != nullptr ? m_client->SendChangeRate(0, 0, scale) : -1;
}

int CRtspSource::PTZControl(unsigned int command, int param1, int param2, int param3, int param4)
{
    CSpinGuard guard(&m_lock);
    // Camera controls are requests of the dialect; a standard server has none.
    return m_client != nullptr && !m_std ? m_client->SendPTZControl(command, param1, param2, param3, param4) : -1;
}

int CRtspSource::SetVideoParams(int brightness, int contrast, int saturation, int hue)
{
    CSpinGuard guard(&m_lock);
    return m_client != nullptr && !m_std ? m_client->SendSetVideoParams(brightness, contrast, saturation, hue) : -1;
}

int CRtspSource::GetVideoParams(int* brightness, int* contrast, int* saturation, int* hue)
{
    CSpinGuard guard(&m_lock);
    return m_client != nullptr && !m_std ? m_client->SendGetVideoParams(brightness, contrast, saturation, hue) : -1;
}

int CRtspSource::SetParameter(char* content, int contentLength, char* reply, int replySize, int* replyLength)
{
    CSpinGuard guard(&m_lock);
    if (m_std)
        return m_std->SetParameter(content, contentLength, reply, replySize, replyLength);
    return m_client != nullptr ? m_client->SendSetParameter(content, contentLength, reply, replySize, replyLength)
                               : -1;
}

// Only the dialect client is asked here; with no client the result is -1.
int CRtspSource::HeartBeat()
{
    CSpinGuard guard(&m_lock);
    return m_client != nullptr ? m_client->SendHeartBeat() : -1;
}

bool CRtspSource::RendererReady() const
{
    // The renderer adapter lives only as long as the wrapper is set, so both pointers are checked
    // before any renderer call.
    return m_transport != nullptr && m_renderer != nullptr;
}

// Renderer steps after a 200 answer.
int CRtspSource::OnBegin()
{
    // The renderer step runs only after a 200 answer and while a renderer exists; otherwise the
    // result is -1 and the renderer is left as it was.
    return StatusOk() && RendererReady() ? m_renderer->OnBegin() : -1;
}

int CRtspSource::OnRandomBegin()
{
    return StatusOk() && RendererReady() ? m_renderer->OnRandomBegin() : -1;
}

int CRtspSource::OnPause()
{
    return StatusOk() && RendererReady() ? m_renderer->OnPause() : -1;
}

int CRtspSource::OnChangeRate(int step)
{
    return StatusOk() && RendererReady() ? m_renderer->OnChangeRate(step) : -1;
}

// The TEARDOWN answer needs no step here; the wrapper was already dropped in Teardown.
int CRtspSource::OnTreardown()
{
    return 0;
}

int CRtspSource::SetVolume(unsigned short volume)
{
    // Unlike the RTSP controls, the renderer controls take no lock.
    return RendererReady() ? m_renderer->OnSetVolume(volume) : -1;
}

int CRtspSource::RefreshPlay()
{
    return RendererReady() ? m_renderer->OnRefreshPlay() : -1;
}

int CRtspSource::RegisterDrawFun(DrawCallBack draw, int user)
{
    return RendererReady() ? m_renderer->OnRegisterDrawFun(draw, user) : -1;
}

int CRtspSource::GetCurTime(unsigned long* time)
{
    return RendererReady() ? m_renderer->OnGetCurTime(time) : -1;
}

int CRtspSource::GetPlayChannel()
{
    return RendererReady() ? m_renderer->GetPlayChannel() : -1;
}

int CRtspSource::SetBufferSize(int seconds)
{
    return RendererReady() ? m_renderer->OnSetBufferSize(seconds) : -1;
}

int CRtspSource::CloseSound()
{
    return RendererReady() ? m_renderer->OnCloseSound() : -1;
}

int CRtspSource::OpenSound(bool exclusive)
{
    return RendererReady() ? m_renderer->OnOpenSound(exclusive) : -1;
}

int CRtspSource::ThrowBFrameNum(unsigned int count)
{
    return RendererReady() ? m_renderer->OnThrowBFrameNum(count) : -1;
}

int CRtspSource::ResetDataCallBack(DataCallBack dataCallBack)
{
    // The callback is stored before the wrapper is checked, so later header hand-offs use it even
    // when -1 is returned for a missing wrapper.
    m_consumers.data = dataCallBack;
    return m_transport != nullptr ? m_transport->ResetDataCallBack(dataCallBack) : -1;
}

int CRtspSource::ResetWndHandle(void* hWnd)
{
    if (!RendererReady() || m_urlInfo == nullptr)
        return -1;
    const char* header = nullptr;
    int length = 0;
    // The renderer is re-initialised on the new window from the kept header, the dialect's or the
    // SDP, and only then is the wrapper told.
    KeptHeader(header, length);
    m_renderer->ResetWndHandle(hWnd, m_index, const_cast<char*>(header), length, IsLocalFile(m_urlInfo->m_url.c_str()));
    return m_transport->ResetWndHandle(hWnd);
}

int CRtspSource::GetHeader(char* buffer, int size)
{
    const char* header = nullptr;
    int length = 0;
    KeptHeader(header, length);
    // If nothing was kept, the buffer is null, or it is smaller than the header, the result is -1;
    // for example, a 300-byte header with size 256 gives -1. On success the bytes are copied with
    // no terminator, and their count is returned.
    if (buffer == nullptr || length < 1 || length > size)
        return -1;
    memcpy(buffer, header, static_cast<size_t>(length));
    return length;
}

bool CRtspSource::IsLocalFile(const char* url)
{
    const char* last = url != nullptr ? strrchr(url, '/') : nullptr;
    return last == nullptr || strncmp(last, "/av_stream", 10) != 0;
}
