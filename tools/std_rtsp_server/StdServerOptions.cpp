/*
 * Turns argv into std_server_options. Flags without a value are set in place, and every other
 * option takes the next argument, which ParseOne checks against the option's own range or set of
 * words. The first bad option prints the usage text and stops parsing. Options not given keep the
 * struct's defaults, and a repeated option overwrites the earlier value.
 */
#include "StdServerOptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Accepts only a whole base-10 number within [low, high], leaving out untouched otherwise. For
// example, "25" gives 25, while "25x", "" and "99999999999" are refused. strtol skips leading
// whitespace, so " 25" is accepted.
bool ToInt(const char* text, int low, int high, int& out)
{
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high)
        return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseSize(const char* text, std_server_options& o)
{
    // Splits at the first 'x': "640x480" gives 640 and 480. "640x480x2" fails because "480x2" is
    // not a whole number. Each side must lie in 16 to 4096.
    const char* x = strchr(text, 'x');
    if (x == nullptr)
        return false;
    const std::string w(text, static_cast<size_t>(x - text));
    return ToInt(w.c_str(), 16, 4096, o.width) && ToInt(x + 1, 16, 4096, o.height);
}

bool ParseTransport(const std::string& t, std_server_options& o)
{
    // "both" sets both flags. Any other word clears both and returns false, and the parse then
    // fails.
    o.udp = (t == "udp" || t == "both");
    o.tcp = (t == "tcp" || t == "both");
    return o.udp || o.tcp;
}

// "noise" changes every pixel of every frame: the encoder's bitrate is then
// what goes on the wire, for streams of a known rate. "still" is the bars of
// "smpte100": "smpte" also has a patch of noise that changes with every frame.
bool ParsePattern(const char* name, std_server_options& o)
{
    // Each row pairs the option word with the videotestsrc pattern name that VideoLaunch puts into
    // the pipeline.
    static const char* const kPatterns[][2] = {{"moving", "ball"}, {"still", "smpte100"}, {"noise", "snow"}};
    for (const auto& p : kPatterns) {
        if (strcmp(name, p[0]) == 0) {
            o.pattern = p[1];
            return true;
        }
    }
    return false;
}

bool ParseOne(const std::string& key, const char* value, std_server_options& o)
{
    // Port 0 is allowed and asks for any free port.
    if (key == "--port")
        return ToInt(value, 0, 65535, o.port);
    if (key == "--size")
        return ParseSize(value, o);
    if (key == "--fps")
        return ToInt(value, 1, 120, o.fps);
    if (key == "--bitrate")
        return ToInt(value, 16, 100000, o.bitrate);
    if (key == "--quality")
        return ToInt(value, 1, 100, o.quality);
    if (key == "--pattern")
        return ParsePattern(value, o);
    if (key == "--timeout")
        return ToInt(value, 1, 3600, o.timeout);
    if (key == "--transport")
        return ParseTransport(value, o);
    if (key == "--auth") {
        o.auth = value;
        // The value is stored before it is checked; a refused value ends parsing anyway.
        return o.auth == "none" || o.auth == "basic" || o.auth == "digest";
    }
    if (key == "--user") {
        o.user = value;
        // An empty user is refused, while an empty password is accepted.
        return !o.user.empty();
    }
    if (key == "--password") {
        o.password = value;
        return true;
    }
    // An unknown key also returns false, so it is reported as a bad option.
    return false;
}

}  // namespace

const char* StdServerUsage()
{
    return "usage: streamclient-std-server [--port N] [--size WxH] [--fps N] [--bitrate KBIT]\n"
           "         [--quality 1-100] [--pattern moving|still|noise] [--audio] [--shared] [--timeout SECONDS]\n"
           "         [--transport udp|tcp|both] [--auth none|basic|digest] [--user U] [--password P]\n"
           "         [--with-parent]\n"
           "Serves rtsp://127.0.0.1:PORT/h264 and /mjpeg; prints the URLs and \"ready\" once listening.\n"
           "--with-parent ends the server with the process that started it (a test that dies leaves none behind).\n";
}

bool ParseStdServerOptions(int argc, char** argv, std_server_options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        // Value-less flags. For example, "--fps 30 --audio" reads "30" as the value of --fps,
        // skips past it, and then sets audio.
        if (key == "--audio" || key == "--shared") {
            (key == "--audio" ? o.audio : o.shared) = true;
            continue;
        }
        if (key == "--with-parent") {
            o.withParent = true;
            continue;
        }
        // A value-taking option given last, with no argument after it, is reported like a bad
        // value. A stray word that is not an option fails here too.
        if (i + 1 >= argc || !ParseOne(key, argv[i + 1], o)) {
            fprintf(stderr, "bad option %s\n%s", key.c_str(), StdServerUsage());
            return false;
        }
        // Skips the value just consumed.
        ++i;
    }
    return true;
}
