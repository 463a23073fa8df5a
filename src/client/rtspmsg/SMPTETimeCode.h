// SMPTE time code hh:mm:ss.ff at 30 frames per second, as in "smpte=10:07:33.05-".
#ifndef SC_RTSPMSG_SMPTETIMECODE_H
#define SC_RTSPMSG_SMPTETIMECODE_H

#include <cstdint>
#include <string>

#include "Export.h"

class SC_EXPORT SMPTETimeCode {
public:
    SMPTETimeCode() = default;
    SMPTETimeCode(const SMPTETimeCode& o);
    SMPTETimeCode(int h, int m, int s, int f);
    explicit SMPTETimeCode(unsigned long ms);
    // Reads "hh:mm:ss.ff" from at most 31 bytes of text.
    SMPTETimeCode(const char* text, int len);

    SMPTETimeCode& operator=(const SMPTETimeCode& o);

    int compare(const SMPTETimeCode& o) const;
    operator unsigned long() const;
    SMPTETimeCode& operator+=(const SMPTETimeCode& o);
    SMPTETimeCode& operator-=(const SMPTETimeCode& o);
    SMPTETimeCode operator+(const SMPTETimeCode& o) const;
    SMPTETimeCode operator-(const SMPTETimeCode& o) const;

    // Fields to msec (33.367 ms per frame at 30 fps); frames too many for
    // the rate are dropped.
    void to_msec();
    // msec to fields (exactly 1000/fps ms per frame).
    void from_msec();
    void FromString(const char* s);
    // "%02d:%02d:%02d", plus ".%02d" when frames > 0; kept in `text`.
    const char* to_string();
    operator const char*();

    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    uint32_t msec = 0;
    int32_t nonDrop = 0;
    int32_t format = 1;
    std::string text;

private:
    void CopyFields(const SMPTETimeCode& o);
};

#endif
