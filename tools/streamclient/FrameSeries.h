// streamclient play --frames DIR --every S: a picture of the stream every S
// seconds of play, grabbed through the flat API on a thread of its own so
// that a grab's wait holds up neither the window nor Ctrl-C. The files are
// named by sequence and play time: DIR/frame-000001-2.000s.jpg.
#ifndef SC_CLI_FRAME_SERIES_H
#define SC_CLI_FRAME_SERIES_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class Console;

class FrameSeries {
public:
    using Clock = std::chrono::steady_clock;

    // `type`: the library's picture type (0 BMP, 1 JPEG).
    FrameSeries(Console& console, int handle, const std::string& folder, double every, int type);
    ~FrameSeries();  // Stop()
    FrameSeries(const FrameSeries&) = delete;
    FrameSeries& operator=(const FrameSeries&) = delete;

    // Starts the series; the first picture is due `every` seconds after `start`.
    void Start(Clock::time_point start);
    // Ends the series after a grab in progress; idempotent.
    void Stop();

    unsigned Written() const { return m_written; }  // after Stop
    unsigned Failed() const { return m_failed; }    // after Stop
    // The file name of picture `sequence` taken at `seconds` of play.
    static std::string Name(unsigned sequence, double seconds, int type);

private:
    void Run(Clock::time_point start);
    // Waits until `due`; false when stopped first.
    bool WaitUntil(Clock::time_point due);
    void GrabOne(unsigned sequence, double seconds);

    Console& m_console;
    int m_handle;
    std::string m_folder;
    double m_every;
    int m_type;
    std::mutex m_lock;  // guards m_stop
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
    unsigned m_written = 0;  // the series thread's own until it is joined
    unsigned m_failed = 0;
};

#endif
