/*
 * Start launches a thread that runs Run, which schedules grabs at fixed steps of m_every from the
 * start time and calls GrabOne for each. Stop sets m_stop under the lock and wakes the condition
 * variable, so a wait ends at once, while a grab in progress finishes first. A failed grab is
 * printed and counted, never thrown out of the thread.
 */
#include "FrameSeries.h"

#include <cstdio>

#include "CliError.h"
#include "Console.h"
#include "PictureGrab.h"

FrameSeries::FrameSeries(Console& console, int handle, const std::string& folder, double every, int type)
    : m_console(console), m_handle(handle), m_folder(folder), m_every(every), m_type(type)
{
    // Drops one trailing slash but keeps a lone "/", which GrabOne then joins without doubling it.
    if (m_folder.size() > 1 && m_folder.back() == '/')
        m_folder.pop_back();
}

FrameSeries::~FrameSeries()
{
    Stop();
}

std::string FrameSeries::Name(unsigned sequence, double seconds, int type)
{
    char name[64];
    // Example: sequence 3 at 6.0004 s with type 1 gives frame-000003-6.000s.jpg; any type other
    // than 0 gives jpg.
    std::snprintf(name, sizeof name, "frame-%06u-%.3fs.%s", sequence, seconds, type == 0 ? "bmp" : "jpg");
    return name;
}

void FrameSeries::Start(Clock::time_point start)
{
    m_thread = std::thread([this, start] { Run(start); });
}

void FrameSeries::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void FrameSeries::Run(Clock::time_point start)
{
    const auto every = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_every));
    Clock::time_point due = start;
    for (unsigned sequence = 1;; ++sequence) {
        // A grab that took longer than the period skips the pictures it missed.
        const Clock::time_point now = Clock::now();
        // Moves at least one step, then past each due whose following step has also passed. For
        // example, with every 2 s, due 4 s and a grab ending at 10.5 s, due becomes 10 s, so the
        // grab runs at once and 6 s and 8 s are skipped.
        do
            due += every;
        while (due + every <= now);
        if (!WaitUntil(due))
            return;
        GrabOne(sequence, std::chrono::duration<double>(Clock::now() - start).count());
    }
}

bool FrameSeries::WaitUntil(Clock::time_point due)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // With the predicate, wait_until returns whether m_stop is set, even when it is set at the
    // deadline; a due already past returns at once.
    return !m_wake.wait_until(lock, due, [this] { return m_stop; });
}

void FrameSeries::GrabOne(unsigned sequence, double seconds)
{
    std::string path = (m_folder == "/" ? m_folder : m_folder + "/") + Name(sequence, seconds, m_type);
    try {
        m_console.Result(PictureGrab::Grab(m_handle, path));
        ++m_written;
    } catch (const CliError& e) {
        m_console.Error(e.what());
        ++m_failed;
    } catch (const std::exception& e) {
        m_console.Error("grab " + path + ": " + e.what());
        ++m_failed;
    }
}
