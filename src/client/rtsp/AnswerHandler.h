// What the RTSP client tells about the answers to its requests. The stream
// source implements it; the client knows nothing more of its owner, so that
// it can be tested on its own. Every call comes on the thread that sent the
// request, during its exchange.
#ifndef SC_ANSWER_HANDLER_H
#define SC_ANSWER_HANDLER_H

class IRtspAnswerHandler {
public:
    // A SETUP was answered with 200: its "filesize" (0 without one), then its
    // body and "timestamp" (-1 without one).
    virtual unsigned int SetFileSize(unsigned int size) = 0;
    virtual int OnSetup(void* body, int length, int timestamp) = 0;
    // A download SETUP was answered with 200.
    virtual int OnOpenDownload(void* body, int length, int fileSize) = 0;
    // A PLAY, seek, PAUSE was answered; a rate answer moved one step (-1, 1).
    virtual int OnBegin() = 0;
    virtual int OnRandomBegin() = 0;
    virtual int OnPause() = 0;
    virtual int OnChangeRate(int step) = 0;
    // A SETUP failed: no answer, an error answer, or a closed connection.
    virtual int OnOpenFailed() = 0;
    // The sixth heartbeat in a row went without an answer.
    virtual int OnDisconnect() = 0;

protected:
    ~IRtspAnswerHandler() {}
};

#endif
