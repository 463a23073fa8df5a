/*
 * Holds the method-name and status tables, indexed by the rtsp_method and status_code_index enums.
 * Lookups run both ways: index to text with a range check, and text to index by a linear exact
 * comparison. The row order must match the enum values, so moving a row changes which text an enum
 * value names.
 */
#include "rtspmsg/RtspTables.h"

#include <cstring>

namespace {

// Row order follows rtsp_method: row 0 is "SETUP" and row 11 is "UNKNOWN". The size is
// RTSP_METHOD_COUNT.
const char* const kMethods[RTSP_METHOD_COUNT] = {
    "SETUP", "TEARDOWN", "PLAY", "PAUSE", "RECORD", "DESCRIBE",
    "ANNOUNCE", "OPTIONS", "SET_PARAMETER", "GET_PARAMETER", "RESPONSE", "UNKNOWN",
};

// Row order must match status_code_index: row 1 is "200", row 10 is "400"
// (RTSP_STATUS_FIRST_ERROR) and row 14 is "404". The 45 rows fill RTSP_STATUS_COUNT.
const rtsp_status kStatus[RTSP_STATUS_COUNT] = {
    {"100", "Continue"},
    {"200", "OK"},
    {"201", "Created"},
    {"250", "Low On Storage Space"},
    {"300", "Multiple Choices"},
    {"301", "Moved Permanently"},
    {"302", "Moved Temporarily"},
    {"303", "See Other"},
    {"304", "Not Modified"},
    {"305", "Use Proxy"},
    {"400", "Bad Request"},
    {"401", "Unauthorized"},
    {"402", "Payment Required"},
    {"403", "Forbidden"},
    {"404", "Not Found"},
    {"405", "Method Not Allowed"},
    {"406", "Not Acceptable"},
    {"407", "Proxy Authentication Required"},
    {"408", "Request Time-out"},
    {"409", "Conflict"},
    {"410", "Gone"},
    {"411", "Length Required"},
    {"412", "Precondition Failed"},
    {"413", "Request Entity Too Large"},
    {"414", "Request-URI Too Large"},
    {"415", "Unsupported Media Type"},
    {"451", "Parameter Not Understood"},
    {"452", "Conference Not Found"},
    {"453", "Not Enough Bandwidth"},
    {"454", "Session Not Found"},
    {"455", "Method Not Valid In This State"},
    {"456", "Header Field Not Valid For Resource"},
    {"457", "Invalid Range"},
    {"458", "Parameter Is Read-Only"},
    {"459", "Aggregate Operation Not Allowed"},
    {"460", "Only Aggregate Operation Allowed"},
    {"461", "Unsupported Transport"},
    {"462", "Destination Unreachable"},
    {"500", "Internal Server Error"},
    {"501", "Not Implemented"},
    {"502", "Bad Gateway"},
    {"503", "Service Unavailable"},
    {"504", "Gateway Time-out"},
    {"505", "RTSP Version not supported"},
    {"551", "Option not supported"},
};

}  // namespace

const char* GetRtspMethod(rtsp_method m)
{
    // Negative values, RTSP_METHOD_NONE among them, and values at or above the count give null.
    return (m >= 0 && m < RTSP_METHOD_COUNT) ? kMethods[m] : nullptr;
}

int GetRtspMethod(const char* text)
{
    if (text == nullptr)
        return -1;
    // The comparison is case-sensitive: "PLAY" returns 2, while "play" returns -1.
    for (int i = 0; i < RTSP_METHOD_COUNT; ++i) {
        if (std::strcmp(kMethods[i], text) == 0)
            return i;
    }
    return -1;
}

const rtsp_status* GetRtspStatus(status_code_index i)
{
    // Negative indexes and indexes of 45 or more give null.
    return (i >= 0 && i < RTSP_STATUS_COUNT) ? &kStatus[i] : nullptr;
}

int ConvertRtspStatus2Index(const char* code)
{
    if (code == nullptr)
        return -1;
    // Only the code text is compared: "404" returns 14, while "404 Not Found" returns -1.
    for (int i = 0; i < RTSP_STATUS_COUNT; ++i) {
        if (std::strcmp(kStatus[i].code, code) == 0)
            return i;
    }
    return -1;
}
