// libRendoCtl stand-in: a small decoder and renderer library of our own that
// takes the place of the platform's one in builds and tests. It implements the
// Rendo_* functions with a per-port state machine (GetPort, SetStreamOpenMode,
// OpenStream, Play, Pause, Stop, CloseStream, FreePort; a call out of order
// returns 0), a bounded input buffer per port that a play thread drains at a
// steady pace while the port plays, a played-time clock scaled by the speed
// step, and sound and volume state. While a port plays and input arrives, the
// play thread shows a synthetic RGB24 test picture (type RENDO_FRAME_RGB24) to
// the port's display and draw callbacks. A stream header in SDP form whose
// first video stream is H.264 or JPEG makes the port a real decoder instead:
// its input is then one RTP packet per Rendo_InputData, and the callbacks get
// the decoded pictures at their own size, stamped with their RTP time in
// milliseconds since the first packet (also the port's played time). Frames
// convert to real BMP and JPEG files. The functions below let tests look
// inside and force failures.
#ifndef RENDO_INSPECT_H
#define RENDO_INSPECT_H

#define RENDO_INSPECT_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Frame type passed to display callbacks and accepted by the converters:
// packed 8-bit R, G, B, rows top-down, no padding (size width*height*3).
// The callback's stamp is the port's played milliseconds at that frame.
#define RENDO_FRAME_RGB24 1
// Size of the test picture.
#define RENDO_FRAME_WIDTH 320
#define RENDO_FRAME_HEIGHT 240

// What a port decodes (RendoPortInfo.codec).
#define RENDO_CODEC_NONE 0  // the test picture
#define RENDO_CODEC_H264 1
#define RENDO_CODEC_JPEG 2

// Number of ports; Rendo_GetPort hands out the lowest free one.
#define RENDO_MAX_PORTS 512
// Input buffer of an open stream: the size given to Rendo_OpenStream, held
// within these bounds.
#define RENDO_MIN_BUFFER (16 * 1024)
#define RENDO_MAX_BUFFER (512 * 1024)
// Bytes drained per frame tick at normal speed (40 ms ticks: about 2 MB/s).
#define RENDO_DRAIN_PER_TICK (80 * 1024)
#define RENDO_TICK_MS 40
// Speed steps for Rendo_Fast/Rendo_Slow: speed = 2^step.
#define RENDO_MIN_SPEED_STEP (-4)
#define RENDO_MAX_SPEED_STEP 4

// Port states.
#define RENDO_PORT_FREE 0
#define RENDO_PORT_ALLOCATED 1  // after Rendo_GetPort or Rendo_CloseStream
#define RENDO_PORT_OPEN 2       // after Rendo_OpenStream, not yet played
#define RENDO_PORT_PLAYING 3
#define RENDO_PORT_PAUSED 4
#define RENDO_PORT_STOPPED 5

// Forced failures (bits for RendoInspect_SetFailure), for every port.
#define RENDO_FAIL_GET_PORT 0x01      // Rendo_GetPort returns 0
#define RENDO_FAIL_OPEN_STREAM 0x02   // Rendo_OpenStream returns 0
#define RENDO_FAIL_INPUT_FULL 0x04    // Rendo_InputData returns 0 (buffer full)
#define RENDO_FAIL_SET_DISPLAY 0x08   // Rendo_SetDisplayCallBack returns 0
#define RENDO_FAIL_FRAMES_OFF 0x10    // input drains but no frame is shown

typedef struct RendoPortInfo {
    int state;                 // RENDO_PORT_*
    int streamMode;            // from Rendo_SetStreamOpenMode (0 stream, 1 file)
    int headerLength;          // header length given to Rendo_OpenStream
    int bufferCapacity;        // input buffer of the open stream, 0 when closed
    int bufferedBytes;         // bytes waiting in the input buffer
    unsigned long long inputBytes;  // bytes accepted by Rendo_InputData since Rendo_GetPort
    unsigned int framesShown;  // frames shown since Rendo_GetPort
    unsigned int playedMs;     // what Rendo_GetPlayedTimeEx would return now
    int speedStep;             // RENDO_MIN_SPEED_STEP..RENDO_MAX_SPEED_STEP
    int volume;                // last Rendo_SetVolume value
    int soundMode;             // 0 none, 1 shared, 2 exclusive
    unsigned int throwBFrames; // last Rendo_ThrowBFrameNum count
    void* window;              // window given to the last Rendo_Play
    int hasDisplayCallBack;
    int hasDrawCallBack;
    int codec;                 // RENDO_CODEC_*
    unsigned long long framesDropped;  // frames the decoder dropped (loss, waiting for a key frame)
    unsigned long long packetsDecoded; // packets the decoder has gone through since Rendo_GetPort
    int pictureWidth;          // of the last decoded picture shown; 0 before
    int pictureHeight;
} RendoPortInfo;

// Frees every port (waiting for callbacks in flight), clears logs and forced
// failures, stops the play thread. Never call it from inside a callback.
RENDO_INSPECT_API void RendoInspect_Reset(void);
// Fills `info` for a port in 0..RENDO_MAX_PORTS-1; 0 for another port or a null `info`.
RENDO_INSPECT_API int RendoInspect_GetPortInfo(int port, RendoPortInfo* info);
// The calls a port received since its last Rendo_GetPort, in order, as
// function names separated by single spaces. A failed call carries a "!"
// suffix ("Rendo_Pause!"); consecutive Rendo_InputData calls appear once; a
// log that outgrew its 256 entries ends with " ...". Returns the full length
// (as snprintf), -1 for a bad port.
RENDO_INSPECT_API int RendoInspect_CallLog(int port, char* buffer, int size);
// How many times a port received the named call (e.g. "Rendo_Fast") since its
// last Rendo_GetPort, failed calls included.
RENDO_INSPECT_API int RendoInspect_CallCount(int port, const char* name);
// Sets (on 1) or clears (on 0) the forced failures in `failures`.
RENDO_INSPECT_API void RendoInspect_SetFailure(int failures, int on);
// Waits until a port has shown at least `count` frames; 1 if so, 0 after
// `timeoutMs` milliseconds.
RENDO_INSPECT_API int RendoInspect_WaitFrames(int port, unsigned int count, int timeoutMs);
// 1 while the play thread runs (it runs while a stream is open).
RENDO_INSPECT_API int RendoInspect_ThreadRunning(void);
// Ports currently handed out.
RENDO_INSPECT_API int RendoInspect_PortsInUse(void);

#ifdef __cplusplus
}
#endif

#endif
