/*
 * Every log entry point checks the atomic level first, before formatting anything. It then takes a
 * snapshot of the host sink under g_sinkLock and calls that sink, or a standard stream, with the
 * lock released. Printf formats into a stack buffer and falls back to a heap string for long
 * lines. The level can also come from the STREAMCLIENT_LOG environment variable, read during
 * static initialisation.
 */
#include "Log.h"

#include "StreamClient.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <new>
#include <string>

// Until SetLevel or the environment says otherwise, every line up to kAll is written.
std::atomic<int> CLog::s_level{CLog::kAll};

namespace {

// The host's sink and its user value change together under g_sinkLock; a
// line reads both there and calls the sink after releasing it, so a sink may
// set another. `g_hasSink` lets lines skip the lock while no sink is set.
std::mutex g_sinkLock;
CLog::Sink g_sink = nullptr;
void* g_sinkUser = nullptr;
std::atomic<bool> g_hasSink{false};

const char kEnvName[] = "STREAMCLIENT_LOG";
const int kLineBuffer = 1024;

// False with no sink, which sends the caller to the standard streams.
bool CurrentSink(CLog::Sink& sink, void*& user)
{
    if (!g_hasSink.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> guard(g_sinkLock);
    sink = g_sink;
    user = g_sinkUser;
    return sink != nullptr;
}

// Hands `text` to the sink without one trailing line end.
void ToSink(CLog::Sink sink, void* user, int level, const char* text, size_t length)
{
    // Only one trailing line end is removed; an empty text goes to the sink unchanged.
    if (length > 0 && text[length - 1] == '\n') {
        std::string line(text, length - 1);
        sink(level, line.c_str(), user);
        return;
    }
    sink(level, text, user);
}

void FormatToSink(CLog::Sink sink, void* user, int level, const char* format, va_list args)
{
    char buffer[kLineBuffer];
    va_list again;
    // The first vsnprintf consumes args, so the second pass needs its own copy.
    va_copy(again, args);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    // A 1500-byte line gives n = 1500, so it is formatted again into a 1501-byte string. A
    // negative n drops the line.
    if (n >= 0 && n < kLineBuffer) {
        ToSink(sink, user, level, buffer, static_cast<size_t>(n));
    } else if (n > 0) {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        vsnprintf(&big[0], big.size(), format, again);
        ToSink(sink, user, level, big.c_str(), static_cast<size_t>(n));
    }
    va_end(again);
}

bool EndsWithLineEnd(const char* format)
{
    size_t n = strlen(format);
    return n > 0 && format[n - 1] == '\n';
}

// Reads the environment when the library is loaded.
[[maybe_unused]] const bool g_environmentRead = (CLog::ReadEnvironment(), true);

}  // namespace

void CLog::Line(int level, const char* text)
{
    if (!Enabled(level))
        return;
    Sink sink = nullptr;
    void* user = nullptr;
    if (CurrentSink(sink, user))
        sink(level, text, user);
    else
        printf("%s\n", text);
}

void CLog::Printf(int level, const char* format, ...)
{
    if (!Enabled(level))
        return;
    va_list args;
    va_start(args, format);
    Sink sink = nullptr;
    void* user = nullptr;
    try {
        if (CurrentSink(sink, user)) {
            FormatToSink(sink, user, level, format, args);
        } else {
            vprintf(format, args);
            // A text without a line end shows at once rather than with the next line.
            if (!EndsWithLineEnd(format))
                fflush(stdout);
        }
    } catch (const std::bad_alloc&) {
        // A line too long to copy is dropped.
    }
    va_end(args);
}

void CLog::Assert(const char* kind, const char* msg, const char* file, int line)
{
    // Assertions are gated at the failure level, so they show at every level except off.
    if (!Enabled(kError))
        return;
    Sink sink = nullptr;
    void* user = nullptr;
    if (CurrentSink(sink, user)) {
        try {
            std::string text =
                std::string("ASSERT ") + kind + ":" + msg + ",FILE: " + file + ",LINE:" + std::to_string(line);
            sink(kError, text.c_str(), user);
        } catch (const std::bad_alloc&) {
        }
        return;
    }
    fprintf(stderr, "ASSERT %s:%s,FILE: %s,LINE:%d\n", kind, msg, file, line);
}

int CLog::SetLevel(int level)
{
    // kDebug (4) is rejected here; only the environment can set it.
    if (level < kOff || level > kAll)
        return -1;
    s_level.store(level, std::memory_order_relaxed);
    return 0;
}

void CLog::SetSink(Sink sink, void* user)
{
    std::lock_guard<std::mutex> guard(g_sinkLock);
    g_sink = sink;
    // A null sink also clears the user value, so a later sink never sees a stale one.
    g_sinkUser = sink != nullptr ? user : nullptr;
    // Release pairs with the acquire in CurrentSink, so a line that sees the flag set then takes
    // the lock for the pointers.
    g_hasSink.store(sink != nullptr, std::memory_order_release);
}

int CLog::LevelFromName(const char* name)
{
    // Each name's index equals its level value.
    static const char* const kNames[] = {"off", "error", "info", "all", "debug"};
    if (name == nullptr)
        return -1;
    for (int level = kOff; level <= kDebug; ++level) {
        if (strcmp(name, kNames[level]) == 0)
            return level;
    }
    return -1;
}

void CLog::ReadEnvironment()
{
    int level = LevelFromName(getenv(kEnvName));
    if (level != -1)
        s_level.store(level, std::memory_order_relaxed);
}

int StreamClient_SetLogCallback(StreamClientLogCallBack callBack, void* user)
{
    CLog::SetSink(callBack, user);
    return 0;
}

int StreamClient_SetLogLevel(int level)
{
    return CLog::SetLevel(level);
}

// Aliases with the same behaviour and return values as the StreamClient_ entry points.
int ZORS_SetLogCallback(StreamClientLogCallBack callBack, void* user)
{
    return StreamClient_SetLogCallback(callBack, user);
}

int ZORS_SetLogLevel(int level)
{
    return StreamClient_SetLogLevel(level);
}
