/*
 * Converts normal play times between text, milliseconds and a seconds and microseconds pair, and
 * adds and subtracts them. Normalize moves whole seconds out of usec, leaving usec in 0..999999.
 * It runs after +=, -=, from_msec and FromString. Text is first copied into a TimeText, whose
 * buffer FromString then cuts in place at each colon.
 */
#include "rtspmsg/NPTime.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rtspmsg/TimeText.h"

using rtspmsg::Add32;
using rtspmsg::ClampU32;
using rtspmsg::Mul32;
using rtspmsg::Wrap32;

namespace {

const int32_t kUsecPerSec = 1000000;

double UnitMsec(double x, const char* suffix, bool units, bool& ok)
{
    // A bare number means seconds, with or without units.
    if (*suffix == '\0')
        return x * 1000.0;
    // Here ok stays true, so the caller gets a zero time and no error.
    if (!units)
        return 0.0;
    if (strcmp(suffix, "h") == 0)
        return x * 3600000.0;
    if (strcmp(suffix, "min") == 0)
        return x * 60000.0;
    if (strcmp(suffix, "s") == 0)
        return x * 1000.0;
    if (strcmp(suffix, "ms") == 0)
        return x;
    ok = false;
    return 0.0;
}

}  // namespace

NPTime::NPTime(int s, int us) : sec(s), usec(us)
{
}

NPTime::NPTime(const NPTime& o) : sec(o.sec), usec(o.usec)
{
}

NPTime::NPTime(int msec)
{
    from_msec(msec);
}

NPTime::NPTime(const char* t, int len)
{
    rtspmsg::TimeText copy(t, len);
    FromString(copy.buf);
}

NPTime::NPTime(const char* t, int len, bool units, bool& ok)
{
    ok = true;
    rtspmsg::TimeText copy(t, len);
    // Any colon selects the colon form, and ok then stays true whatever the fields hold.
    if (strchr(copy.buf, ':') != nullptr) {
        FromString(copy.buf);
        return;
    }
    // The first byte must be a digit or '.', so a sign or a leading blank is refused before strtod
    // sees it.
    if (!isdigit(static_cast<unsigned char>(copy.buf[0])) && copy.buf[0] != '.') {
        ok = false;
        return;
    }
    char* suffix = nullptr;
    const double x = strtod(copy.buf, &suffix);
    const double ms = UnitMsec(x, suffix, units, ok);
    if (!ok)
        return;
    // Rounded to whole microseconds first, so that the double's error in a
    // decimal fraction never costs a millisecond.
    const uint32_t m = ClampU32(std::round(ms * 1000.0) / 1000.0);
    // Example: "1.5s" gives ms 1500, then sec 1 and usec 500000; only whole milliseconds reach the
    // fields.
    sec = Wrap32(m / 1000);
    usec = Wrap32((m % 1000) * 1000);
}

NPTime& NPTime::operator=(const NPTime& o)
{
    sec = o.sec;
    usec = o.usec;
    return *this;
}

void NPTime::Normalize()
{
    // The carry is rounded toward minus infinity. Example: usec -1 gives carry -1, so sec drops by
    // one and usec becomes 999999.
    int64_t carry = usec / kUsecPerSec;
    if (usec % kUsecPerSec < 0)
        --carry;
    sec = Add32(sec, static_cast<int32_t>(carry));
    usec = static_cast<int32_t>(usec - carry * kUsecPerSec);
}

int NPTime::compare(const NPTime& o) const
{
    // Seconds decide first. The microsecond difference can exceed the int range, so it is clamped;
    // only its sign is meaningful.
    if (sec > o.sec)
        return 1;
    if (sec < o.sec)
        return -1;
    const int64_t d = static_cast<int64_t>(usec) - o.usec;
    return d > INT32_MAX ? INT32_MAX : (d < INT32_MIN ? INT32_MIN : static_cast<int>(d));
}

int NPTime::to_msec() const
{
    // Integer division drops sub-millisecond parts of usec.
    return Add32(usec / 1000, Mul32(sec, 1000));
}

NPTime::operator unsigned long() const
{
    return static_cast<unsigned long>(to_msec());
}

void NPTime::from_msec(int ms)
{
    // Example: -1500 gives sec -1 and usec -500000; Normalize then makes them sec -2 and usec
    // 500000.
    sec = ms / 1000;
    usec = (ms % 1000) * 1000;
    Normalize();
}

NPTime& NPTime::operator+=(const NPTime& o)
{
    sec = Add32(sec, o.sec);
    usec = Add32(usec, o.usec);
    Normalize();
    return *this;
}

NPTime& NPTime::operator-=(const NPTime& o)
{
    // The difference is taken on uint32_t, where wraparound is defined, rather than on signed
    // values.
    sec = Wrap32(static_cast<uint32_t>(sec) - static_cast<uint32_t>(o.sec));
    usec = Wrap32(static_cast<uint32_t>(usec) - static_cast<uint32_t>(o.usec));
    Normalize();
    return *this;
}

NPTime NPTime::operator+(const NPTime& o) const
{
    NPTime r(*this);
    r += o;
    return r;
}

NPTime NPTime::operator-(const NPTime& o) const
{
    NPTime r(*this);
    r -= o;
    return r;
}

// "[[[d:]h:]m:]s" with empty fields skipped; more than four fields give 0.
void NPTime::FromString(char* s)
{
    sec = 0;
    usec = 0;
    if (s == nullptr)
        return;
    double fields[4] = {};
    int count = 0;
    char* save = nullptr;
    // strtok_r skips empty fields, so "1::2" reads as two fields. strtod ignores any trailing text
    // in a field.
    for (char* f = strtok_r(s, ":", &save); f != nullptr; f = strtok_r(nullptr, ":", &save)) {
        if (count == 4)
            return;
        fields[count++] = strtod(f, nullptr);
    }
    if (count == 0)
        return;
    // The last field is the seconds; the earlier ones are scaled by 60, 3600 and 86400 from the
    // right. Example: "1:02:03.5" gives whole 3 and micro 500000, then 3 + 120 + 3600 = 3723
    // seconds.
    const double seconds = fields[count - 1];
    uint32_t whole = ClampU32(seconds);
    // The fraction is taken against the stored (signed 32-bit) seconds and
    // rounded to whole microseconds.
    const uint32_t micro = ClampU32(std::round((seconds - Wrap32(whole)) * 1000000.0));
    static const double kScale[] = {60.0, 3600.0, 86400.0};
    for (int i = count - 2, k = 0; i >= 0; --i, ++k)
        whole += ClampU32(kScale[k] * fields[i]);
    sec = Wrap32(whole);
    usec = Wrap32(micro);
    Normalize();
}

const char* NPTime::to_string()
{
    char buf[80] = {};
    // A usec of zero or below prints the seconds only. The pointer returned lives in `text` until
    // the next call.
    if (usec >= 1)
        snprintf(buf, sizeof(buf), "%ld.%06d", static_cast<long>(sec), usec);
    else
        snprintf(buf, sizeof(buf), "%ld", static_cast<long>(sec));
    text = buf;
    return text.c_str();
}

NPTime::operator const char*()
{
    return to_string();
}
