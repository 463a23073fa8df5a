/*
 * Covers three time types used in RTSP Range values. NPTime holds seconds plus microseconds parsed
 * from npt text, with a form that takes unit suffixes, and supports printing, comparison and
 * arithmetic. SMPTETimeCode keeps hours, minutes, seconds and frames in step with a millisecond
 * count. CRtspRangeValue renders a start-end pair in either form. The cases record the exact
 * clamping, wrapping and rounding at the edges, so a change to any of them fails here. The text
 * member of both time types is a print buffer filled by to_string and is not part of the value, as
 * the copy and assignment cases show.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rtspmsg/NPTime.h"
#include "rtspmsg/RtspRangeValue.h"
#include "rtspmsg/SMPTETimeCode.h"

namespace {

// Builds from the string with an explicit length, so the parser reads only those bytes.
NPTime Npt(const std::string& text)
{
    return NPTime(text.c_str(), static_cast<int>(text.size()));
}

// Colon-separated fields are read from the right as seconds, minutes, hours and days, so "2:0:0:1"
// is 2 days and 1 second. Five fields, "now" and the empty string all give zero.
TEST(NPTime, TextToTime)
{
    struct Case {
        const char* text;
        int sec, usec;
    } cases[] = {
        {"12.5", 12, 500000},
        {"1:30", 90, 0},
        {"1:02:03.5", 3723, 500000},
        {"2:0:0:1", 2 * 86400 + 1, 0},
        {"now", 0, 0},
        {"1:2:3:4:5", 0, 0},
        {"", 0, 0},
        {"::7", 7, 0},      // empty fields are skipped
        {"-5", 0, 0},       // negative fields count as 0
        {"nan", 0, 0},
        // Seconds and fraction both clamp to 4294967295, kept in 32 bits.
        {"1e30", -2, 999999},
        {"2147483647.25", 2147483647, 250000},
        // Seconds past 2^31 are stored negative, and the fraction is taken
        // against that stored value, so it clamps too.
        {"3000000000.5", -1294967297, 999999},
        {"0.5 and then a lot more text than fits", 0, 500000},
        // The fraction rounds to whole microseconds rather than truncating
        // the double's error away.
        {"1.005", 1, 5000},
        {"0.000001", 0, 1},
        {"2.9999996", 3, 0},
    };
    for (const Case& c : cases) {
        NPTime t = Npt(c.text);
        EXPECT_EQ(t.sec, c.sec) << c.text;
        EXPECT_EQ(t.usec, c.usec) << c.text;
    }
}

// With units on, the suffixes h, min, s and ms scale the value, and a bare number means seconds.
// With units off, ".5" still parses but "3s" gives 0 while still reporting success. An unknown
// suffix, a leading letter or empty text sets ok to false. Colon fields work in either mode.
TEST(NPTime, UnitForm)
{
    struct Case {
        const char* text;
        bool units;
        bool ok;
        int msec;
    } cases[] = {
        {"1.5h", true, true, 5400000},
        {"2min", true, true, 120000},
        {"3s", true, true, 3000},
        {"250ms", true, true, 250},
        {"7", true, true, 7000},
        {".5", false, true, 500},
        {"3s", false, true, 0},
        {"3sec", true, false, 0},
        {"x3", true, false, 0},
        {"", true, false, 0},
        {"1:30", true, true, 90000},
        {"1.005", true, true, 1005},
        {"1.005s", true, true, 1005},
    };
    for (const Case& c : cases) {
        // ok starts opposite to the expected result, so a call that never writes ok fails the
        // check.
        bool ok = !c.ok;
        NPTime t(c.text, static_cast<int>(strlen(c.text)), c.units, ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(t.to_msec(), c.msec) << c.text;
    }
}

// Every written millisecond value reads back as itself.
TEST(NPTime, WrittenValuesReadBack)
{
    // Every millisecond value from 0 to 99999 is printed by to_string and read back by both
    // parsers to the same count.
    for (int ms = 0; ms < 100000; ++ms) {
        std::string text = NPTime(ms).to_string();
        ASSERT_EQ(Npt(text).to_msec(), ms) << text;
        bool ok = false;
        ASSERT_EQ(NPTime(text.c_str(), static_cast<int>(text.size()), true, ok).to_msec(), ms) << text;
    }
}

// Whole seconds print without a fraction, and anything else prints six fraction digits. compare
// returns 1 or -1 when the seconds differ, but the microsecond difference when the seconds are
// equal, as 300 - 100 = 200 shows.
TEST(NPTime, PrintingAndArithmetic)
{
    EXPECT_STREQ(NPTime(12500).to_string(), "12.500000");
    EXPECT_STREQ(NPTime(20000).to_string(), "20");
    EXPECT_STREQ(NPTime(999).to_string(), "0.999000");
    NPTime printed(1, 5);
    // The const char* conversion prints the value into text and returns it.
    EXPECT_STREQ(static_cast<const char*>(printed), "1.000005");
    EXPECT_EQ(printed.text, "1.000005");

    EXPECT_EQ(Npt("0.5").compare(NPTime(500)), 0);
    EXPECT_EQ(NPTime(2, 0).compare(NPTime(1, 999999)), 1);
    EXPECT_EQ(NPTime(1, 0).compare(NPTime(2, 0)), -1);
    EXPECT_EQ(NPTime(1, 300).compare(NPTime(1, 100)), 200);

    // += carries and -= borrows across one million microseconds, and + also normalises an
    // oversized 1500000 µs into 2 s 500000.
    NPTime a(1, 900000);
    a += NPTime(0, 200000);
    EXPECT_EQ(a.sec, 2);
    EXPECT_EQ(a.usec, 100000);
    NPTime b(1, 100000);
    b -= NPTime(0, 200000);
    EXPECT_EQ(b.sec, 0);
    EXPECT_EQ(b.usec, 900000);
    NPTime c = NPTime(1, 0) + NPTime(0, 1500000);
    EXPECT_EQ(c.sec, 2);
    EXPECT_EQ(c.usec, 500000);
    NPTime d = NPTime(1, 0) - NPTime(3, 0);
    EXPECT_EQ(d.sec, -2);

    // -1500 ms is stored as sec -2 and usec 500000, so usec stays in [0, 1000000) and the seconds
    // are floored. to_msec still gives -1500.
    NPTime neg(-1500);
    EXPECT_EQ(neg.sec, -2);
    EXPECT_EQ(neg.usec, 500000);
    EXPECT_EQ(neg.to_msec(), -1500);
    EXPECT_EQ(static_cast<unsigned long>(NPTime(2500)), 2500ul);

    NPTime copy(NPTime(3, 4));
    EXPECT_EQ(copy.sec, 3);
    EXPECT_TRUE(copy.text.empty());  // text is not copied
    NPTime big(2000000000, 0);
    big += NPTime(2000000000, 0);  // wraps in 32 bits rather than overflowing
    EXPECT_EQ(big.sec, static_cast<int32_t>(4000000000u));
}

// A frame lasts about 33.367 ms, so 1.29 gives 1000 + 967.6 + 0.5, that is 1968. A frame count of
// 30 is dropped, leaving 1 s. 90 seconds normalises to 1:30, and a single field is read as hours.
// Unreadable text gives zero. Printing omits ".ff" when frames is 0.
TEST(SMPTETimeCode, TextAndConversions)
{
    struct Case {
        const char* text;
        unsigned msec;
        int h, m, s, f;
        const char* printed;
    } cases[] = {
        {"10:07:33.05", 36453167, 10, 7, 33, 5, "10:07:33.05"},
        {"00:00:01.29", 1968, 0, 0, 1, 29, "00:00:01.29"},
        {"00:00:01.30", 1000, 0, 0, 1, 0, "00:00:01"},
        {"00:00:90", 90000, 0, 1, 30, 0, "00:01:30"},
        {"5", 18000000, 5, 0, 0, 0, "05:00:00"},
        {"", 0, 0, 0, 0, 0, "00:00:00"},
        {"xx:yy", 0, 0, 0, 0, 0, "00:00:00"},
    };
    for (const Case& c : cases) {
        SMPTETimeCode t(c.text, static_cast<int>(strlen(c.text)));
        EXPECT_EQ(t.msec, c.msec) << c.text;
        EXPECT_EQ(t.hours, c.h) << c.text;
        EXPECT_EQ(t.minutes, c.m) << c.text;
        EXPECT_EQ(t.seconds, c.s) << c.text;
        EXPECT_EQ(t.frames, c.f) << c.text;
        EXPECT_STREQ(t.to_string(), c.printed) << c.text;
    }
    SMPTETimeCode one(1000ul);
    EXPECT_EQ(one.seconds, 1);
    EXPECT_EQ(one.frames, 0);
    EXPECT_STREQ(static_cast<const char*>(one), "00:00:01");
    EXPECT_EQ(SMPTETimeCode(0, 0, 1, 15).msec, 1501u);  // 1000 + 15 x 33.367 + 0.5

    // Beyond 143165576 ms the frame count wraps, so hours stay below 40.
    SMPTETimeCode huge(4000000000ul);
    EXPECT_LE(huge.hours, 39);
}

// compare returns the millisecond difference. Subtraction stops at zero. Each change recomputes
// the fields: 6500 ms gives 6 s and 15 frames.
TEST(SMPTETimeCode, Arithmetic)
{
    SMPTETimeCode a(5000ul), b(2000ul);
    EXPECT_EQ(a.compare(b), 3000);
    EXPECT_EQ(b.compare(a), -3000);
    EXPECT_EQ(static_cast<unsigned long>(a + b), 7000ul);
    EXPECT_EQ(static_cast<unsigned long>(a - b), 3000ul);
    EXPECT_EQ(static_cast<unsigned long>(b - a), 0ul);  // never below zero
    SMPTETimeCode c(a);
    c += b;
    EXPECT_EQ(c.seconds, 7);
    c -= SMPTETimeCode(500ul);
    EXPECT_EQ(c.msec, 6500u);
    EXPECT_EQ(c.frames, 15);
    SMPTETimeCode& self = c;
    c = self;
    EXPECT_EQ(c.msec, 6500u);
    SMPTETimeCode d;
    d.to_string();
    d = a;
    EXPECT_EQ(d.msec, 5000u);
    EXPECT_EQ(d.text, "00:00:00");  // text is not assigned
}

// start and end are in milliseconds, and kNoTime leaves that side of the '-' empty. npt uses
// NPTime printing and smpte uses time-code printing. as_string appends, so "was:" stays in front.
// Type 1 matches neither range kind: it renders nothing and holds no parameter, while the other
// cases keep their rendering as one parameter.
TEST(RtspRangeValue, Renderings)
{
    const uint32_t none = CRtspRangeValue::kNoTime;
    struct Case {
        uint32_t start, end;
        int type;
        const char* rendered;
    } cases[] = {
        {12500, 20000, CRtspRangeValue::RANGE_NPT, "npt=12.500000-20"},
        {0, none, CRtspRangeValue::RANGE_NPT, "npt=0-"},
        {none, 5000, CRtspRangeValue::RANGE_NPT, "npt=-5"},
        {none, none, CRtspRangeValue::RANGE_NPT, "npt=-"},
        {36453167, none, CRtspRangeValue::RANGE_SMPTE, "smpte=10:07:33.05-"},
        {0, 5000, CRtspRangeValue::RANGE_SMPTE, "smpte=00:00:00-00:00:05"},
        {0, 5000, 1, ""},
    };
    for (const Case& c : cases) {
        CRtspRangeValue r(c.start, c.end, static_cast<CRtspRangeValue::RangeType>(c.type));
        std::string out = "was:";
        r.as_string(out);
        EXPECT_EQ(out, std::string("was:") + c.rendered);
        EXPECT_EQ(r.m_params.size(), c.type == 1 ? 0u : 1u);
    }
}

}  // namespace
