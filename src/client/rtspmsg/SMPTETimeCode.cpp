/*
 * Keeps a SMPTE time code in two forms, hh:mm:ss.ff fields and a millisecond count. to_msec
 * derives msec from the fields, and from_msec recomputes the fields from msec. Arithmetic works on
 * msec and then refreshes the fields. Parsing fills the fields and then runs both conversions, so
 * the fields come out normalized. A format of 1 means 30 fps and 0 means 25 fps. to_string formats
 * into the text member, and the returned pointer refers to that member.
 */
#include "rtspmsg/SMPTETimeCode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Log.h"
#include "rtspmsg/TimeText.h"

using rtspmsg::Wrap32;

namespace {

int32_t FieldValue(const char* text)
{
    // strtol stops at the first non-digit, so "07abc" gives 7 and text without digits gives 0.
    return Wrap32(static_cast<uint32_t>(strtol(text, nullptr, 10)));
}

// Cuts the next field off `*cursor` at `sep` (or takes the rest); null when
// the text is used up.
char* NextField(char** cursor, char sep)
{
    char* field = *cursor;
    if (field == nullptr)
        return nullptr;
    // Writes a terminator into the caller's buffer, which is why FromString parses a copy.
    char* end = strchr(field, sep);
    if (end != nullptr) {
        *end = '\0';
        *cursor = end + 1;
    } else {
        *cursor = nullptr;
    }
    return field;
}

}  // namespace

SMPTETimeCode::SMPTETimeCode(const SMPTETimeCode& o)
{
    CopyFields(o);
}

SMPTETimeCode::SMPTETimeCode(int h, int m, int s, int f) : hours(h), minutes(m), seconds(s), frames(f)
{
    to_msec();
}

SMPTETimeCode::SMPTETimeCode(unsigned long ms) : msec(static_cast<uint32_t>(ms))
{
    from_msec();
}

SMPTETimeCode::SMPTETimeCode(const char* t, int len)
{
    rtspmsg::TimeText copy(t, len);
    FromString(copy.buf);
}

SMPTETimeCode& SMPTETimeCode::operator=(const SMPTETimeCode& o)
{
    if (this != &o)
        CopyFields(o);
    return *this;
}

void SMPTETimeCode::CopyFields(const SMPTETimeCode& o)
{
    hours = o.hours;
    minutes = o.minutes;
    seconds = o.seconds;
    frames = o.frames;
    msec = o.msec;
    nonDrop = o.nonDrop;
    format = o.format;
}

int SMPTETimeCode::compare(const SMPTETimeCode& o) const
{
    return Wrap32(msec - o.msec);
}

SMPTETimeCode::operator unsigned long() const
{
    return msec;
}

SMPTETimeCode& SMPTETimeCode::operator+=(const SMPTETimeCode& o)
{
    msec += o.msec;
    from_msec();
    return *this;
}

SMPTETimeCode& SMPTETimeCode::operator-=(const SMPTETimeCode& o)
{
    // The result stops at 0 instead of going below zero: 2000 ms minus 5000 ms gives 0.
    msec = msec > o.msec ? msec - o.msec : 0;
    from_msec();
    return *this;
}

SMPTETimeCode SMPTETimeCode::operator+(const SMPTETimeCode& o) const
{
    SMPTETimeCode r(*this);
    r += o;
    return r;
}

SMPTETimeCode SMPTETimeCode::operator-(const SMPTETimeCode& o) const
{
    SMPTETimeCode r(*this);
    r -= o;
    return r;
}

void SMPTETimeCode::to_msec()
{
    // 1:02:03 gives 3600000 + 120000 + 3000 = 3723000 ms before frames are added.
    msec = static_cast<uint32_t>(hours) * 3600000u + static_cast<uint32_t>(minutes) * 60000u +
           static_cast<uint32_t>(seconds) * 1000u;
    if (format == 1) {
        if (frames < 30) {
            // Frame 15 adds 15 × 33.367 + 0.5 = 501.005, so 501 ms; with nonDrop set, 15 × 33.333
            // + 0.5 = 500.495, so 500 ms.
            const double perFrame = nonDrop ? 33.333 : 33.367;
            msec += static_cast<uint32_t>(static_cast<int64_t>(frames * perFrame + 0.5));
        } else {
            // A frame count of 30 or more adds nothing and is reset to 0.
            frames = 0;
        }
    } else if (format == 0) {
        // At 25 fps each frame is exactly 40 ms.
        if (frames < 25)
            msec += static_cast<uint32_t>(frames) * 40u;
        else
            frames = 0;
    }
}

void SMPTETimeCode::from_msec()
{
    const uint32_t fps = (format == 1) ? 30 : 25;
    // 3723167 ms at 30 fps gives n = 111695 frames. That yields hours 1, minutes 2, seconds (3695
    // - 3600) / 30 = 3 and frames 3695 % 30 = 5.
    const uint32_t n = fps * msec / 1000;  // wraps above 143165576 ms at 30 fps
    const uint32_t perHour = fps * 3600;
    const uint32_t perMinute = fps * 60;
    hours = Wrap32(n / perHour);
    minutes = Wrap32((n % perHour) / perMinute);
    seconds = Wrap32((n % perHour - static_cast<uint32_t>(minutes) * perMinute) / fps);
    frames = Wrap32(n % fps);
}

// "hh:mm:ss.ff"; missing trailing fields stay 0.
void SMPTETimeCode::FromString(const char* s)
{
    // Fields missing from the text stay 0, so "10:07" yields 10:07:00 with no frames.
    hours = minutes = seconds = frames = 0;
    if (s != nullptr && *s != '\0') {
        const size_t n = strlen(s);
        char* copy = new (std::nothrow) char[n + 1];
        if (copy == nullptr) {
            CLog::Line(CLog::kError, "kqv--------SMPTETimeCode FromString new tmpStr failed!");
            return;
        }
        memcpy(copy, s, n + 1);
        int32_t* const fields[] = {&hours, &minutes, &seconds, &frames};
        // The separators are ':', ':', '.' and then ' '. So "10:07:33.05" fills hours 10, minutes
        // 7, seconds 33 and frames 5, and the last field takes the rest of the text.
        const char seps[] = {':', ':', '.', ' '};
        char* cursor = copy;
        for (size_t i = 0; i < 4; ++i) {
            const char* field = NextField(&cursor, seps[i]);
            if (field == nullptr)
                break;
            *fields[i] = FieldValue(field);
        }
        delete[] copy;
    }
    // Running to_msec and then from_msec normalizes the fields. Frames of 30 or more become 0, and
    // minutes above 59 carry into hours.
    to_msec();
    from_msec();
}

const char* SMPTETimeCode::to_string()
{
    char buf[64] = {};
    int n = snprintf(buf, sizeof(buf), "%02d:%02d:%02d", hours, minutes, seconds);
    // Frames are printed only when positive, so frame 0 prints "10:07:33" with no ".00".
    if (frames > 0 && n > 0 && static_cast<size_t>(n) < sizeof(buf))
        snprintf(buf + n, sizeof(buf) - static_cast<size_t>(n), ".%02d", frames);
    // Kept in the member so the returned pointer stays valid until text is next changed or the
    // object is destroyed.
    text = buf;
    return text.c_str();
}

SMPTETimeCode::operator const char*()
{
    return to_string();
}
