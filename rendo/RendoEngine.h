// The decoder stand-in's process-wide state: the port table, the forced
// failures and the play thread that drains input and shows frames. The play
// thread decodes the ports that have a real decoder, one pass per tick, with
// the lock released.
#ifndef RENDO_ENGINE_H
#define RENDO_ENGINE_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "RendoPort.h"
#include "RendoStreamDecoder.h"

class CRendoEngine {
public:
    // Created on first use and kept until the process ends (calls may still
    // arrive from other libraries' destructors); the play thread is stopped
    // when the library is unloaded.
    static CRendoEngine& Instance();

    // Runs `op(port)` under the lock when `port` exists and its state is in
    // `allowed`, logs the call, and returns op's result; 0 otherwise.
    template <class Op>
    int Call(int port, const char* name, unsigned allowed, Op op)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        CRendoPort* p = Find(port);
        if (p == nullptr)
            return 0;
        int result = p->In(allowed) ? op(*p) : 0;
        p->Record(name, result != 0);
        if (result != 0 && p->Due())
            m_wake.notify_one();
        return result;
    }

    int GetPort(int* port);
    int OpenStream(int port, const unsigned char* header, unsigned int length, unsigned int bufSize);
    int InputData(int port, const unsigned char* data, unsigned int length);
    int CloseStream(int port);
    int FreePort(int port);
    int PlaySound(int port);
    int StopSound();
    int SetDisplayCallBack(int port, RendoDisplayCallBack callBack);
    int RegisterDrawFun(int port, RendoDrawCallBack draw, int user);

    // Inspection.
    void Reset();
    int Describe(int port, RendoPortInfo* info);
    int CallLog(int port, char* buffer, int size);
    int CallCount(int port, const char* name);
    void SetFailure(unsigned failures, bool on);
    bool WaitFrames(int port, unsigned int count, int timeoutMs);
    bool ThreadRunning();
    int PortsInUse();

    // Stops the play thread for good (library unload).
    void Shutdown();

private:
    struct Worker {
        std::thread thread;
        bool stop = false;  // guarded by m_mutex
    };
    using Lock = std::unique_lock<std::mutex>;

    CRendoEngine();

    CRendoPort* Find(int port);
    bool Failing(unsigned failure) const { return (m_failures & failure) != 0; }
    // Waits until no other thread runs a callback of `p`; a callback that
    // calls in for its own port does not wait for itself.
    void WaitCallbackIdle(Lock& lock, CRendoPort& p);
    void StartWorker();
    void StopWorker(Lock& lock);
    void Run(Worker* worker);
    bool AnyDue() const;
    // Drains every playing test-picture port once and lists in `due` (room
    // for every port) the ports whose callbacks should see a frame, and the
    // decoding ports with input; returns their count.
    size_t Tick(int* due);
    // Shows the test picture on a port.
    void Show(Lock& lock, int port, std::vector<unsigned char>& frame);
    // Decodes a port's input and shows its pictures, with the lock released.
    void Decode(Lock& lock, int port, std::vector<unsigned char>& frame);
    class PassSink;
    // Shows one picture of a decoding pass, if the port still plays with that decoder.
    void ShowPicture(Lock& lock, int port, const CRendoStreamDecoder* decoder, const CRendoVideoDecoder& picture,
                     long long ms, std::vector<unsigned char>& frame);
    // Fills `frame` through `paint` (returns false when it has no picture)
    // and hands it, with the lock released, to the port's display callback
    // and, as its device context, to the draw callback.
    template <class Paint>
    void Present(Lock& lock, int port, int width, int height, std::vector<unsigned char>& frame, Paint paint);

    // Guards everything below. Never held while a host callback runs, so a
    // callback may call any Rendo_ function.
    std::mutex m_mutex;
    std::condition_variable m_wake;     // play thread: work arrived, or stop
    std::condition_variable m_changed;  // a callback ended, or frames were shown
    std::vector<CRendoPort> m_ports;
    unsigned m_failures = 0;
    int m_exclusiveSoundPort = -1;
    int m_openStreams = 0;
    bool m_shutdown = false;
    std::unique_ptr<Worker> m_worker;
};

#endif
