// The client end of one RTSP control connection: composes every request of
// the server's dialect, sends it, and waits for and handles its answer.
#ifndef SC_RTSP_CLIENT_H
#define SC_RTSP_CLIENT_H

#include <chrono>
#include <cstdarg>
#include <functional>
#include <memory>
#include <string>

#include "Export.h"
#include "net/SocketFd.h"
#include "rtspmsg/RtspRequest.h"
#include "rtspmsg/RtspResponse.h"

class IRtspAnswerHandler;
class CRtspMsg;
class CRtspResponse;
class CRtspRequest;

// The request in flight: 0..8 are the method indices of the message layer,
// 11..16 the client's own kinds.
enum request_kind {
    REQ_SETUP = 0,
    REQ_TEARDOWN = 1,
    REQ_PLAY = 2,
    REQ_PAUSE = 3,
    REQ_RECORD = 4,
    REQ_DESCRIBE = 5,
    REQ_ANNOUNCE = 6,
    REQ_OPTIONS = 7,
    REQ_SET_PARAMETER = 8,
    REQ_RANDOM_PLAY = 11,
    REQ_CHANGE_RATE = 12,
    REQ_SET_VIDEO_PARAMS = 13,
    REQ_GET_VIDEO_PARAMS = 14,
    REQ_PTZ = 15,
    REQ_DOWNLOAD_SETUP = 16
};

class SC_EXPORT CRtspClient {
public:
    enum { kBufSize = 1024, kRateSteps = 7, kNormalRate = 3 };

    CRtspClient();
    ~CRtspClient();
    CRtspClient(const CRtspClient&) = delete;
    CRtspClient& operator=(const CRtspClient&) = delete;

    // Takes ownership of the connected socket; -1 for a missing socket or
    // source.
    int Init(int socket, IRtspAnswerHandler* source);
    void URL(const char* url);
    const char* URL();

    int SendUdpSetup(unsigned short port);
    int SendTcpSetup(unsigned short port);
    int SendTcpDownload(unsigned short port, int delay);
    int SendPlay(unsigned long start, unsigned long end);
    int SendRandomPlay(unsigned long start, unsigned long end);
    int SendRecord(unsigned long start, unsigned long end);
    int SendChangeRate(unsigned long start, unsigned long end, int scale);
    int SendResume();
    int SendPause();
    int SendTeardown();
    int SendHeartBeat();
    int SendOptions();
    int SendDescribe();
    int SendAnnounce(char* sdp);
    int SendPTZControl(unsigned int command, int param1, int param2, int param3, int param4);
    int SendSetVideoParams(int bri, int con, int sat, int hue);
    int SendGetVideoParams(int* bri, int* con, int* sat, int* hue);
    int SendSetParameter(char* content, int contentLength, char* reply, int replySize, int* replyLength);

    // Sends the composed request and returns the outcome of the exchange.
    int SendRequest();
    // Waits for, gathers, parses and acts on the answer to the request
    // just sent.
    int RecvRtspResponse();

    int m_missedBeats;
    unsigned int m_nextCSeq;
    std::string m_requestUrl;
    std::string m_userAgent;
    std::string m_session;
    bool m_hasTimestamp;
    std::unique_ptr<char[]> m_sendBuf;
    std::unique_ptr<char[]> m_recvBuf;
    int m_sendLen;
    int m_recvLen;
    unsigned short m_clientPort;
    unsigned short m_serverPort;
    int m_rateSteps[kRateSteps];
    int m_rateIndex;
    int m_requestKind;
    int m_lastStatus;
    // Connected control socket, owned; -1 when there is none.
    CSocketFd m_ctrlSocket;
    IRtspAnswerHandler* m_source;  // told about the answers; not owned
    char* m_paramOut;
    int m_paramOutSize;
    int* m_paramOutLen;
    unsigned int m_replyFileSize;
    int m_bri;
    int m_con;
    int m_sat;
    int m_hue;

private:
    // Writes a formatted request into the send buffer and sends it; a text
    // that does not fit is refused with -1 and nothing goes out.
    int SendFormatted(int kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The same for the usual shape: the request line to the URL, the CSeq
    // line, the lines of `format` (null: none), the User-agent line with
    // `agent`, and the empty line.
    int SendLines(int kind, const char* method, const char* agent, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // A request with the Session and Range lines (PLAY, RECORD).
    int SendRanged(int kind, const char* method, unsigned long start);
    // The steps of a text request: checks the texts and clears the buffer;
    // appends pieces; sends the whole or refuses one that did not fit.
    bool StartText();
    bool AppendTextV(int* length, const char* format, va_list args);
    bool AppendText(int* length, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int SendText(int kind, int length);
    // Renders a message-built request into the send buffer and sends it.
    int SendMessage(int kind, CRtspMsg& request);
    int SendSetup(const char* protocol, unsigned short port);
    // The URL, the session identifier and the user agent go into request
    // lines: false (nothing to be sent) when one holds a CR, LF or NUL.
    bool TextsFitOneLine() const;
    // Builds a request to the URL with its CSeq, lets `fill` add the rest,
    // and sends it; -1 when it cannot be built.
    int SendBuilt(int kind, int method, const std::function<void(CRtspRequest&)>& fill);
    bool WaitWritable();

    // Receiver steps.
    enum class Gather { kMessage, kFailed };
    Gather GatherAnswer(std::unique_ptr<CRtspMsg>& answer);
    static int AnswerWaitMs(std::chrono::steady_clock::time_point deadline);
    bool DropServerRequest(int taken);
    void ReportFailure(const char* line);
    int HandleStatus(CRtspResponse& answer);
    int ActOnAnswer(CRtspResponse& answer);
    void RecordSetupHeaders(CRtspResponse& answer);
    unsigned int ReadFileSize(CRtspResponse& answer);
    void StepRate(CRtspResponse& answer);
    void CopyParameterReply(CRtspResponse& answer);
    int ReadVideoParams(CRtspResponse& answer);
    bool IsSetupKind() const;
};

#endif
