// Turns received RTSP text into a CRtspRequest or CRtspResponse.
#ifndef SC_RTSPMSG_RTSPMSGPARSER_H
#define SC_RTSPMSG_RTSPMSGPARSER_H

#include <vector>

#include "Export.h"
#include "rtspmsg/MimeToken.h"
#include "rtspmsg/RtspMsg.h"
#include "rtspmsg/RtspRequest.h"
#include "rtspmsg/RtspResponse.h"

class SC_EXPORT CRtspMsgParser {
public:
    CRtspMsgParser();
    ~CRtspMsgParser();

    // Parses one message from the start of buf. On entry len is the number of
    // bytes held; on return the number the message took. Returns a new
    // message owned by the caller, or null with len 0 when the bytes do not
    // (yet) make a whole message: header block without its empty line, body
    // shorter than "Content-Length", or a malformed first line or length.
    CRtspMsg* parse(char* buf, int& len);

    // Fills `tokens` with the lines of the header block; returns its length
    // (through the empty line), or only the leading blank bytes when the
    // empty line has not arrived.
    int ScanHeaders(char* buf, int len);
    CRtspMsg* ParseRequest();
    CRtspMsg* ParseResponse();
    CRtspRequest* ParseRequestLine(char* line, int n);
    CRtspResponse* ParseResponseLine(char* line, int n);
    bool ParseProtocolVersion(char* text, int n, int& major, int& minor);
    CRtspHeader* ParseHeader(char* line, int n);
    void DefaultParseHeaderValues(char* text, int n, CRtspHeader* h);
    void ParseHeaderValue(char* text, int n, CRtspHeader* h);
    void ParseRangeValue(char* text, int n, CRtspHeader* h);
    void ParseRTPInfoHeaderValues(char* text, int n, CRtspHeader* h);
    // First `key` in [from, end) whose nearest non-space byte before it (but
    // not before `from`) is `sep`; null when none.
    char* NextRTPInfoEntry(char* from, char* end, const char* key, char sep);
    void SetRTPInfoEntry(char* entry, int n, CRtspHeader* h);

    std::vector<CMimeToken> tokens;

private:
    // Like ScanHeaders; `complete` tells whether the empty line was found.
    int ScanHeaderBlock(char* buf, int len, bool& complete);
    // Adds the header lines to msg (when not null) and returns it.
    CRtspMsg* AddHeaderLines(CRtspMsg* msg);
    bool TakeBody(CRtspMsg& msg, char* buf, int headerLen, int& len);
};

#endif
