// Every handle function of the flat API as one call on a given handle, with
// the result it gives when the call is refused (-1, or 0 for the two bool
// functions), for tables of refusal cases.
#ifndef SC_TEST_API_CALLS_H
#define SC_TEST_API_CALLS_H

#include <functional>
#include <string>
#include <vector>

#include "StreamClient.h"

// One flat API call, with its name for failure messages and a body that takes only the handle.
struct ApiCall {
    const char* name;
    std::function<int(int handle)> call;
};

// The arguments are static, so the pointers passed stay valid and the lambdas can use them without
// capturing anything. Each call rebuilds the table, but every table shares the same buffers. The
// two bool functions are turned into 1 or 0 so that every entry returns an int.
inline std::vector<ApiCall> HandleCalls()
{
    static char url[] = "rtsp://127.0.0.1/av_stream";
    static char buffer[64];
    static unsigned long time;
    static int a, b, c, d, rect[4], port;
    static int window;
    return {
        {"SetProtocol", [](int h) { return StreamClient_SetProtocol(h, 1); }},
        {"OpenURL", [](int h) { return StreamClient_OpenURL(h, url, 1); }},
        {"Play", [](int h) { return StreamClient_Play(h); }},
        {"Pause", [](int h) { return StreamClient_Pause(h); }},
        {"Resume", [](int h) { return StreamClient_Resume(h); }},
        {"RandomPlay", [](int h) { return StreamClient_RandomPlay(h, 10); }},
        {"ChangeRate", [](int h) { return StreamClient_ChangeRate(h, 1); }},
        {"GetCurTime", [](int h) { return StreamClient_GetCurTime(h, &time); }},
        {"SetVolume", [](int h) { return StreamClient_SetVolume(h, 5); }},
        {"OpenSound", [](int h) { return StreamClient_OpenSound(h, true); }},
        {"CloseSound", [](int h) { return StreamClient_CloseSound(h); }},
        {"ThrowBFrameNum", [](int h) { return StreamClient_ThrowBFrameNum(h, 1); }},
        {"RefreshPlay", [](int h) { return StreamClient_RefreshPlay(h); }},
        {"GetHeader", [](int h) { return StreamClient_GetHeader(h, buffer, sizeof(buffer)); }},
        {"ResetDataCallBack", [](int h) { return StreamClient_ResetDataCallBack(h, nullptr); }},
        {"ResetWndHandle", [](int h) { return StreamClient_ResetWndHandle(h, &window); }},
        {"GrabPic", [](int h) { return StreamClient_GrabPic(h, "/tmp/sc_never.bmp", 0); }},
        {"PTZControl", [](int h) { return StreamClient_PTZControl(h, 1, 0, 0, 0, 0); }},
        {"PTZSelZoomIn", [](int h) { return StreamClient_PTZSelZoomIn(h, rect) ? 1 : 0; }},
        {"SetVideoParams", [](int h) { return StreamClient_SetVideoParams(h, 255, 255, 255, 255); }},
        {"GetVideoParams", [](int h) { return StreamClient_GetVideoParams(h, &a, &b, &c, &d); }},
        {"GetPlayPort", [](int h) { return StreamClient_GetPlayPort(h, &port) ? 1 : 0; }},
        {"Stop", [](int h) { return StreamClient_Stop(h); }},
        {"Destroy", [](int h) { return StreamClient_Destroy(h); }},
    };
}

inline int RefusedResult(const ApiCall& call)
{
    std::string name = call.name;
    // Matched by name, so renaming an entry in HandleCalls means changing it here too. For the two
    // bool calls, refusal is false, which reads as 0.
    return name == "PTZSelZoomIn" || name == "GetPlayPort" ? 0 : -1;
}

#endif
