// Interface of the decoder and renderer library (libRendoCtl) as this library
// calls it. Every function takes the port first where it has one; a non-zero
// result means success.
#ifndef SC_RENDO_API_H
#define SC_RENDO_API_H

// Display callback: (port, frame buffer, size, width, height, stamp, type, reserved).
typedef void (*RendoDisplayCallBack)(int port, char* buffer, int size, int width, int height, int stamp, int type, int reserved);
// Draw callback: (port, device context, user).
typedef void (*RendoDrawCallBack)(int port, void* dc, int user);

// The device context the bundled decoder library hands its draw callbacks:
// the picture just shown, packed 8-bit R, G, B rows top-down without padding
// (type 1, size width*height*3). Valid during the call only.
struct RendoDrawContext {
    const unsigned char* pixels;
    int size;
    int width;
    int height;
    int type;
};

#define RENDO_FUNCTIONS(X)                                                                                  \
    X(int, Rendo_GetPort, (int* port), (port))                                                              \
    X(int, Rendo_SetStreamOpenMode, (int port, unsigned int mode), (port, mode))                           \
    X(int, Rendo_OpenStream, (int port, unsigned char* header, unsigned int length, unsigned int bufSize),  \
      (port, header, length, bufSize))                                                                      \
    X(int, Rendo_InputData, (int port, unsigned char* data, unsigned int length), (port, data, length))    \
    X(int, Rendo_Play, (int port, void* hWnd), (port, hWnd))                                                \
    X(int, Rendo_Pause, (int port, unsigned int pause), (port, pause))                                      \
    X(int, Rendo_Stop, (int port), (port))                                                                  \
    X(int, Rendo_ResetSourceBuffer, (int port), (port))                                                     \
    X(int, Rendo_CloseStream, (int port), (port))                                                           \
    X(int, Rendo_FreePort, (int port), (port))                                                              \
    X(int, Rendo_Fast, (int port), (port))                                                                  \
    X(int, Rendo_Slow, (int port), (port))                                                                  \
    X(unsigned int, Rendo_GetPlayedTimeEx, (int port), (port))                                              \
    X(int, Rendo_SetVolume, (int port, unsigned short volume), (port, volume))                             \
    X(int, Rendo_PlaySound, (int port), (port))                                                             \
    X(int, Rendo_PlaySoundShare, (int port), (port))                                                        \
    X(int, Rendo_StopSoundShare, (int port), (port))                                                        \
    X(int, Rendo_StopSound, (void), ())                                                                     \
    X(int, Rendo_RefreshPlay, (int port), (port))                                                           \
    X(int, Rendo_RegisterDrawFun, (int port, RendoDrawCallBack draw, int user), (port, draw, user))        \
    X(int, Rendo_ThrowBFrameNum, (int port, unsigned int count), (port, count))                            \
    X(int, Rendo_SetDisplayCallBack, (int port, RendoDisplayCallBack callBack), (port, callBack))          \
    X(int, Rendo_ConvertToBmpFile, (char* buffer, int size, int width, int height, int type, const char* path), \
      (buffer, size, width, height, type, path))                                                            \
    X(int, Rendo_ConvertToJpegFile, (char* buffer, int size, int width, int height, int type, const char* path), \
      (buffer, size, width, height, type, path))

extern "C" {
#define RENDO_DECLARE(ret, name, params, args) ret name params;
RENDO_FUNCTIONS(RENDO_DECLARE)
#undef RENDO_DECLARE
}

#endif
