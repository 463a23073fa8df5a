// Normal play time: seconds and microseconds, as in "npt=12.5-20".
#ifndef SC_RTSPMSG_NPTIME_H
#define SC_RTSPMSG_NPTIME_H

#include <cstdint>
#include <string>

#include "Export.h"

class SC_EXPORT NPTime {
public:
    NPTime() = default;
    NPTime(int sec, int usec);  // stored as given, not normalised
    NPTime(const NPTime& o);
    explicit NPTime(int msec);
    // Reads "[[[d:]h:]m:]s[.frac]" from at most 31 bytes of text.
    NPTime(const char* text, int len);
    // A number with an optional unit ("h", "min", "s", "ms"), or the colon
    // form; ok is false for text that is neither. Without `units`, any
    // suffix gives 0.
    NPTime(const char* text, int len, bool units, bool& ok);

    NPTime& operator=(const NPTime& o);

    void Normalize();
    int compare(const NPTime& o) const;
    int to_msec() const;
    operator unsigned long() const;
    void from_msec(int ms);

    NPTime& operator+=(const NPTime& o);
    NPTime& operator-=(const NPTime& o);
    NPTime operator+(const NPTime& o) const;
    NPTime operator-(const NPTime& o) const;

    // Cuts s in place at ':'.
    void FromString(char* s);
    // "%ld.%06d" when usec >= 1, else "%ld"; kept in `text`.
    const char* to_string();
    operator const char*();

    int32_t sec = 0;
    int32_t usec = 0;
    std::string text;
};

#endif
