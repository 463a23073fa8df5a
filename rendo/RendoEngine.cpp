/*
 * Runs the process-wide port table behind the exported calls. Each entry point takes m_mutex,
 * checks the port's state, logs the call on the port and changes shared state. Open streams are
 * counted, so the play thread starts with the first stream and is joined after the last. The play
 * thread sleeps on m_wake until a port is due. Each tick it lists the due ports and either decodes
 * a real stream or draws the test picture. Callbacks run only inside Present, with the lock
 * released and m_calling set; calls that replace a callback or tear a port down wait on m_changed
 * until that flag clears.
 */
#include "RendoEngine.h"

#include <algorithm>

#include "RendoTestPicture.h"

namespace {

// Stops the play thread when the library is unloaded or the process exits.
struct UnloadGuard {
    // Shutdown sets m_shutdown, so no play thread can start afterwards, then joins any running
    // one.
    ~UnloadGuard() { CRendoEngine::Instance().Shutdown(); }
} g_unloadGuard;

}  // namespace

CRendoEngine& CRendoEngine::Instance()
{
    // Allocated and never deleted, so the engine outlives static destructors; the guard above only
    // stops the thread.
    static CRendoEngine* engine = new CRendoEngine();
    return *engine;
}

CRendoEngine::CRendoEngine() : m_ports(RENDO_MAX_PORTS) {}

CRendoPort* CRendoEngine::Find(int port)
{
    // Out-of-range numbers, including the -1 kept when no port holds exclusive sound, give
    // nullptr, and callers return 0 without logging anything.
    if (port < 0 || port >= RENDO_MAX_PORTS)
        return nullptr;
    return &m_ports[static_cast<size_t>(port)];
}

int CRendoEngine::GetPort(int* port)
{
    if (port == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A forced failure leaves every port untouched and logs nothing.
    if (Failing(RENDO_FAIL_GET_PORT))
        return 0;
    // Scanning from index 0 hands out the lowest free port: with ports 0 and 2 allocated, port 1
    // is returned.
    for (size_t i = 0; i < m_ports.size(); ++i) {
        if (m_ports[i].State() == RENDO_PORT_FREE) {
            m_ports[i].Allocate();
            m_ports[i].Record("Rendo_GetPort", true);
            *port = static_cast<int>(i);
            return 1;
        }
    }
    return 0;
}

int CRendoEngine::OpenStream(int port, const unsigned char* header, unsigned int length, unsigned int bufSize)
{
    // An SDP header of a known codec gets a real decoder, opened before the
    // lock is taken; any other header the test picture.
    std::shared_ptr<CRendoStreamDecoder> decoder;
    RendoStreamDesc desc;
    // Parsing and decoder creation run outside the lock, which Call takes. A header that parses
    // but yields no decoder fails the call instead of falling back to the test picture.
    bool decodable = header != nullptr && CRendoSdp::Parse(header, length, &desc);
    if (decodable)
        decoder = CRendoStreamDecoder::Create(desc);
    return Call(port, "Rendo_OpenStream", CRendoPort::kAllocated, [&](CRendoPort& p) {
        // A null header with a nonzero length is rejected; a null header with length 0 opens a
        // test-picture stream.
        if (Failing(RENDO_FAIL_OPEN_STREAM) || (header == nullptr && length > 0) || (decodable && !decoder))
            return 0;
        p.Open(length, bufSize, std::move(decoder));
        // Post-increment: only the step from 0 to 1 open streams starts the play thread.
        if (m_openStreams++ == 0)
            StartWorker();
        return 1;
    });
}

int CRendoEngine::InputData(int port, const unsigned char* data, unsigned int length)
{
    return Call(port, "Rendo_InputData", CRendoPort::kStream, [&](CRendoPort& p) {
        if (Failing(RENDO_FAIL_INPUT_FULL) || (data == nullptr && length > 0))
            return 0;
        return p.Input(data, length) ? 1 : 0;
    });
}

int CRendoEngine::CloseStream(int port)
{
    Lock lock(m_mutex);
    CRendoPort* p = Find(port);
    if (p == nullptr)
        return 0;
    // Logged by hand here, since the lock must be a Lock for the wait below.
    if (!p->In(CRendoPort::kStream)) {
        p->Record("Rendo_CloseStream", false);
        return 0;
    }
    p->Record("Rendo_CloseStream", true);
    // Closing the port that holds exclusive sound releases it, so a later StopSound returns 0.
    if (m_exclusiveSoundPort == port)
        m_exclusiveSoundPort = -1;
    p->Close();
    // The state changes first, so no new frame starts; the wait then drops the lock until no
    // callback of this port runs on another thread.
    WaitCallbackIdle(lock, *p);
    // Closing the last stream joins the play thread; StopWorker drops the lock while it joins.
    if (--m_openStreams == 0)
        StopWorker(lock);
    return 1;
}

int CRendoEngine::FreePort(int port)
{
    Lock lock(m_mutex);
    CRendoPort* p = Find(port);
    if (p == nullptr)
        return 0;
    // Only an ALLOCATED port can be freed; an open stream must be closed first.
    bool ok = p->State() == RENDO_PORT_ALLOCATED;
    p->Record("Rendo_FreePort", ok);
    if (!ok)
        return 0;
    p->Free();
    WaitCallbackIdle(lock, *p);
    return 1;
}

int CRendoEngine::PlaySound(int port)
{
    return Call(port, "Rendo_PlaySound", CRendoPort::kStream, [&](CRendoPort&) {
        // A single port holds exclusive sound; a later call on another port takes it over.
        m_exclusiveSoundPort = port;
        return 1;
    });
}

int CRendoEngine::StopSound()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Logs on the port that held exclusive sound; with none held, Find rejects -1.
    CRendoPort* p = Find(m_exclusiveSoundPort);
    if (p == nullptr)
        return 0;
    p->Record("Rendo_StopSound", true);
    m_exclusiveSoundPort = -1;
    return 1;
}

int CRendoEngine::SetDisplayCallBack(int port, RendoDisplayCallBack callBack)
{
    Lock lock(m_mutex);
    CRendoPort* p = Find(port);
    if (p == nullptr)
        return 0;
    bool ok = p->In(CRendoPort::kInUse) && !Failing(RENDO_FAIL_SET_DISPLAY);
    p->Record("Rendo_SetDisplayCallBack", ok);
    if (!ok)
        return 0;
    p->m_display = callBack;
    // Once this returns, the previous callback is no longer running.
    WaitCallbackIdle(lock, *p);
    return 1;
}

int CRendoEngine::RegisterDrawFun(int port, RendoDrawCallBack draw, int user)
{
    Lock lock(m_mutex);
    CRendoPort* p = Find(port);
    if (p == nullptr)
        return 0;
    bool ok = p->In(CRendoPort::kInUse);
    p->Record("Rendo_RegisterDrawFun", ok);
    if (!ok)
        return 0;
    p->m_draw = draw;
    p->m_drawUser = user;
    WaitCallbackIdle(lock, *p);
    return 1;
}

void CRendoEngine::WaitCallbackIdle(Lock& lock, CRendoPort& p)
{
    std::thread::id self = std::this_thread::get_id();
    // The second test lets a callback call CloseStream or SetDisplayCallBack on its own port
    // without waiting on its own m_calling flag.
    m_changed.wait(lock, [&] { return !p.m_calling || p.m_callingThread == self; });
}

// ---- Play thread ------------------------------------------------------------

void CRendoEngine::StartWorker()
{
    // After shutdown nothing starts. A worker that StopWorker could not join from its own thread
    // is kept and reused.
    if (m_worker || m_shutdown)
        return;
    m_worker = std::make_unique<Worker>();
    Worker* w = m_worker.get();
    w->thread = std::thread([this, w] { Run(w); });
}

void CRendoEngine::StopWorker(Lock& lock)
{
    // The play thread cannot join itself (a callback closing the last
    // stream); it then stays, idle, until the next stop or unload.
    if (!m_worker || m_worker->thread.get_id() == std::this_thread::get_id())
        return;
    // Moving the Worker out under the lock lets a later StartWorker make a fresh one; stop is set
    // while locked, where the run loop reads it.
    std::unique_ptr<Worker> w = std::move(m_worker);
    w->stop = true;
    m_wake.notify_all();
    // Joining with the lock held would hang, because the play thread needs m_mutex to see stop and
    // leave.
    lock.unlock();
    w->thread.join();
    lock.lock();
}

bool CRendoEngine::AnyDue() const
{
    return std::any_of(m_ports.begin(), m_ports.end(), [](const CRendoPort& p) { return p.Due(); });
}

void CRendoEngine::Run(Worker* worker)
{
    std::vector<unsigned char> frame;
    std::vector<int> due(m_ports.size());
    const auto tick = std::chrono::milliseconds(RENDO_TICK_MS);
    Lock lock(m_mutex);
    while (!worker->stop) {
        // Idle until a playing port has input; then one pass per tick.
        m_wake.wait(lock, [&] { return worker->stop || AnyDue(); });
        if (m_wake.wait_for(lock, tick, [&] { return worker->stop; }))
            break;
        // Decode and Show release the lock around decoding and callbacks, so each rechecks the
        // port's state.
        size_t count = Tick(due.data());
        for (size_t i = 0; i < count && !worker->stop; ++i) {
            if (m_ports[static_cast<size_t>(due[i])].Decoder())
                Decode(lock, due[i], frame);
            else
                Show(lock, due[i], frame);
        }
    }
}

size_t CRendoEngine::Tick(int* due)
{
    size_t count = 0;
    for (size_t i = 0; i < m_ports.size(); ++i) {
        CRendoPort& p = m_ports[i];
        // Decoding ports are listed without draining; Decode takes their packets.
        if (p.Due() && p.Decoder()) {
            due[count++] = static_cast<int>(i);
            continue;
        }
        // A test-picture port counts a frame per tick even without callbacks, so WaitFrames sees
        // progress; it is listed only when a callback is set.
        if (!p.Due() || p.Drain() == 0 || Failing(RENDO_FAIL_FRAMES_OFF))
            continue;
        ++p.m_frames;
        if (p.m_display != nullptr || p.m_draw != nullptr)
            due[count++] = static_cast<int>(i);
    }
    m_changed.notify_all();
    return count;
}

template <class Paint>
void CRendoEngine::Present(Lock& lock, int port, int width, int height, std::vector<unsigned char>& frame, Paint paint)
{
    CRendoPort& p = m_ports[static_cast<size_t>(port)];
    // Copied under the lock, so a replacement during the call does not affect this frame.
    RendoDisplayCallBack display = p.m_display;
    RendoDrawCallBack draw = p.m_draw;
    if (display == nullptr && draw == nullptr)
        return;
    int user = p.m_drawUser;
    int stamp = static_cast<int>(p.PlayedMs());
    // Marks the port busy while unlocked; WaitCallbackIdle waits for this flag to clear.
    p.m_calling = true;
    p.m_callingThread = std::this_thread::get_id();
    lock.unlock();
    // RGB24 takes 3 bytes per pixel: 352 by 288 gives 304128 bytes. The buffer is reused across
    // ports and ticks.
    frame.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    // When paint returns false no callback runs, but the busy flag is still cleared below.
    if (paint(frame.data())) {
        const int size = static_cast<int>(frame.size());
        if (display != nullptr)
            display(port, reinterpret_cast<char*>(frame.data()), size, width, height, stamp, RENDO_FRAME_RGB24, 0);
        RendoDrawContext dc{frame.data(), size, width, height, RENDO_FRAME_RGB24};
        if (draw != nullptr)
            draw(port, &dc, user);
    }
    lock.lock();
    p.m_calling = false;
    p.m_callingThread = std::thread::id();
    m_changed.notify_all();
}

void CRendoEngine::Show(Lock& lock, int port, std::vector<unsigned char>& frame)
{
    CRendoPort& p = m_ports[static_cast<size_t>(port)];
    if (p.State() != RENDO_PORT_PLAYING)
        return;
    // Read under the lock, before Present releases it.
    unsigned int number = p.m_frames;
    Present(lock, port, CRendoTestPicture::kWidth, CRendoTestPicture::kHeight, frame, [&](unsigned char* pixels) {
        CRendoTestPicture::Draw(pixels, number);
        return true;
    });
}

// Hands the pictures of one pass to the engine, which takes its lock for each.
class CRendoEngine::PassSink : public IRendoPictureSink {
public:
    PassSink(CRendoEngine& engine, Lock& lock, int port, const CRendoStreamDecoder* decoder,
             std::vector<unsigned char>& frame)
        : m_engine(engine), m_lock(lock), m_port(port), m_decoder(decoder), m_frame(frame)
    {
    }

    void OnPicture(const CRendoVideoDecoder& picture, long long ms) override
    {
        // Decode has released the lock while the decoder runs; it is taken again for each picture
        // and handed back unlocked.
        m_lock.lock();
        m_engine.ShowPicture(m_lock, m_port, m_decoder, picture, ms, m_frame);
        m_lock.unlock();
    }

private:
    CRendoEngine& m_engine;
    Lock& m_lock;
    const int m_port;
    const CRendoStreamDecoder* const m_decoder;
    std::vector<unsigned char>& m_frame;
};

void CRendoEngine::Decode(Lock& lock, int port, std::vector<unsigned char>& frame)
{
    CRendoPort& p = m_ports[static_cast<size_t>(port)];
    // Held for the pass: a close meanwhile leaves the decoder to this thread.
    std::shared_ptr<CRendoStreamDecoder> decoder = p.Decoder();
    if (!decoder || p.State() != RENDO_PORT_PLAYING)
        return;
    // Queued packets move to the decoder under the lock, so InputData can keep queueing while
    // decoding runs unlocked.
    decoder->Work().Swap(p.Packets());
    bool restart = p.TakeRestart();
    lock.unlock();
    if (restart)
        decoder->Restart();
    PassSink sink(*this, lock, port, decoder.get(), frame);
    size_t packets = decoder->Run(sink);
    lock.lock();
    // Statistics are kept only if the port still has this decoder; a close or reopen during the
    // pass discards them.
    if (p.Decoder() == decoder) {
        p.m_framesDropped = decoder->FramesDropped();
        p.m_packetsDecoded += packets;
    }
    m_changed.notify_all();
}

void CRendoEngine::ShowPicture(Lock& lock, int port, const CRendoStreamDecoder* decoder,
                               const CRendoVideoDecoder& picture, long long ms, std::vector<unsigned char>& frame)
{
    CRendoPort& p = m_ports[static_cast<size_t>(port)];
    // Comparing with the decoder captured at the pass start drops pictures of a stream closed or
    // replaced meanwhile.
    if (p.Decoder().get() != decoder || p.State() != RENDO_PORT_PLAYING || Failing(RENDO_FAIL_FRAMES_OFF))
        return;
    const int width = picture.Width();
    const int height = picture.Height();
    p.NotePicture(ms, width, height);
    m_changed.notify_all();
    Present(lock, port, width, height, frame, [&](unsigned char* pixels) { return picture.ToRgb(pixels); });
}

void CRendoEngine::Shutdown()
{
    Lock lock(m_mutex);
    // Set before the join, so no later OpenStream restarts the thread.
    m_shutdown = true;
    StopWorker(lock);
}

// ---- Inspection -------------------------------------------------------------

void CRendoEngine::Reset()
{
    Lock lock(m_mutex);
    for (CRendoPort& p : m_ports) {
        if (p.In(CRendoPort::kStream))
            p.Close();
        if (p.In(CRendoPort::kAllocated))
            p.Free();
        WaitCallbackIdle(lock, p);
        // Called after the port has been closed and freed, so it leaves the port FREE with a clean
        // log.
        p.Allocate();  // clears the log and counters
        p.Free();
    }
    m_failures = 0;
    m_exclusiveSoundPort = -1;
    m_openStreams = 0;
    StopWorker(lock);
}

int CRendoEngine::Describe(int port, RendoPortInfo* info)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CRendoPort* p = Find(port);
    if (p == nullptr || info == nullptr)
        return 0;
    p->Describe(info);
    // 2 marks the exclusive sound holder and overrides what the port reported.
    if (m_exclusiveSoundPort == port)
        info->soundMode = 2;
    return 1;
}

int CRendoEngine::CallLog(int port, char* buffer, int size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CRendoPort* p = Find(port);
    // -1 marks an unknown port, apart from any count FormatLog returns.
    return p == nullptr ? -1 : p->FormatLog(buffer, size);
}

int CRendoEngine::CallCount(int port, const char* name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CRendoPort* p = Find(port);
    return p == nullptr ? 0 : p->CountCalls(name);
}

void CRendoEngine::SetFailure(unsigned failures, bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Bit flags: turning on 0x4 over 0x1 gives 0x5; turning off clears only the given bits.
    m_failures = on ? (m_failures | failures) : (m_failures & ~failures);
}

bool CRendoEngine::WaitFrames(int port, unsigned int count, int timeoutMs)
{
    Lock lock(m_mutex);
    CRendoPort* p = Find(port);
    if (p == nullptr)
        return false;
    // A negative timeout becomes 0, a single check. Tick and ShowPicture notify m_changed as
    // frames are counted.
    return m_changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                              [&] { return p->m_frames >= count; });
}

bool CRendoEngine::ThreadRunning()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_worker != nullptr;
}

int CRendoEngine::PortsInUse()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_ports.begin(), m_ports.end(), [](const CRendoPort& p) { return p.In(CRendoPort::kInUse); }));
}
