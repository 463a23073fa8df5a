// The method and status vocabularies of the RTSP message layer.
#ifndef SC_RTSPMSG_RTSPTABLES_H
#define SC_RTSPMSG_RTSPTABLES_H

#include <cstdint>

// Row of the method table; -1 stands for a method the table lacks.
enum rtsp_method : int32_t {
    RTSP_METHOD_NONE = -1,
    RTSP_SETUP = 0,
    RTSP_TEARDOWN = 1,
    RTSP_PLAY = 2,
    RTSP_PAUSE = 3,
    RTSP_RECORD = 4,
    RTSP_DESCRIBE = 5,
    RTSP_ANNOUNCE = 6,
    RTSP_OPTIONS = 7,
    RTSP_SET_PARAMETER = 8,
    RTSP_GET_PARAMETER = 9,
    RTSP_RESPONSE = 10,
    RTSP_UNKNOWN = 11,
    RTSP_METHOD_COUNT = 12,
};

// Row of the status table; -1 stands for a code the table lacks. Row 1 is
// "200" and every row from RTSP_STATUS_FIRST_ERROR up is a 4xx or 5xx code.
enum status_code_index : int32_t {
    RTSP_STATUS_NONE = -1,
    RTSP_STATUS_CONTINUE = 0,
    RTSP_STATUS_OK = 1,
    RTSP_STATUS_FIRST_ERROR = 10,
    RTSP_STATUS_NOT_FOUND = 14,
    RTSP_STATUS_COUNT = 45,
};

struct rtsp_status {
    const char* code;
    const char* reason;
};

// Text of method row m; null when m lies outside the table.
const char* GetRtspMethod(rtsp_method m);
// Row whose text equals `text` exactly (case-sensitive); -1 when none.
int GetRtspMethod(const char* text);
// Status row i; null when i lies outside the table.
const rtsp_status* GetRtspStatus(status_code_index i);
// Row whose code text equals `code` exactly ("404", not the status line); -1 when none.
int ConvertRtspStatus2Index(const char* code);

#endif
