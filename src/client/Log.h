// The one place every diagnostic line of the library goes through. Each line
// carries a level (given at its call site); lines above the current level are
// dropped before anything is formatted. With no host sink set a line goes to
// standard output (assertion lines to standard error) exactly as written;
// with a sink set it goes to the sink without its line end.
#ifndef SC_LOG_H
#define SC_LOG_H

#include <atomic>

class CLog {
public:
    // 0 nothing, 1 failures, 2 session events, 3 everything incl. per-packet
    // lines. 4 adds the library's own settings (socket buffer sizes...): a
    // level for developers, set only through STREAMCLIENT_LOG=debug, so that
    // the lines of level 3 stay what hosts have always seen.
    enum Level { kOff = 0, kError = 1, kInfo = 2, kAll = 3, kDebug = 4 };
    typedef void (*Sink)(int level, const char* line, void* user);

    static bool Enabled(int level) { return level <= s_level.load(std::memory_order_relaxed); }

    // `text` followed by a line end, as puts writes it.
    static void Line(int level, const char* text);
    // The formatted bytes exactly as printf writes them (a line end only if
    // the format has one).
    static void Printf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // "ASSERT <kind>:<msg>,FILE: <file>,LINE:<line>" on standard error, level kError.
    static void Assert(const char* kind, const char* msg, const char* file, int line);

    // 0 on success; -1 (level unchanged) for a level outside kOff..kAll.
    static int SetLevel(int level);
    static int GetLevel() { return s_level.load(std::memory_order_relaxed); }
    // A null sink restores the standard streams.
    static void SetSink(Sink sink, void* user);
    // The level named by "off", "error", "info", "all" or "debug"; -1 for
    // anything else.
    static int LevelFromName(const char* name);
    // Applies STREAMCLIENT_LOG when it names a level (debug included); done
    // once when the library is loaded.
    static void ReadEnvironment();

private:
    static std::atomic<int> s_level;
};

#endif
