// Exported management functions: state query, remote configuration and log
// query over one framed XML connection, and the log-record builder.
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "mgmt/BinaryCom.h"
#include "Log.h"
#include "mgmt/MFClient.h"
#include "Syn.h"

namespace {

// Source name passed, with a line number, to CLog::Assert for each reported failure in this file.
const char kFile[] = "src/client/MFClient";
// Buffer for state and configuration frames; Exchange also reuses these 512 bytes for the answer,
// so an answer longer than that is not read whole by one exchange.
const int kRequestBuffer = 512;
const int kLogRequestBuffer = 1024;
// Upper bound of one readiness wait in ReceiveLogStream; WaitBefore shortens it near the overall
// deadline.
const int kWaitMs = 3000;
// Seven idle waits in a row (about 21 s) end the log query, and so does its
// overall limit: a server that never stops sending cannot hold the caller.
const int kMaxIdle = 5;
// Overall limit for a log query, measured on the steady clock from the start of ReceiveLogStream,
// so changes to the wall clock do not move it.
const std::chrono::seconds kLogQueryLimit(60);

void SetError(int* error, int code)
{
    if (error != nullptr)
        *error = code;
}

// Sets the optional error code and returns -1, so each failure path ends in one return statement.
int Fail(int* error, int code)
{
    SetError(error, code);
    return -1;
}

// Packs message `msgType` as one XML frame into `buffer`; the frame length, or -1.
int PackRequest(char* buffer, int size, int msgType, int* values, int count, int headLine, int packLine)
{
    // PackHead gets the full buffer size and leaves MF_FRAME_HEAD_LEN bytes for the header, so the
    // codec gets the size minus the header as room.
    char* payload = PackHead(buffer, static_cast<unsigned short>(size), MF_FRAME_XML);
    if (payload == nullptr) {
        CLog::Assert("DEBUG", "QN: pack buffer failed\n", kFile, headLine);
        return -1;
    }
    MFS_MSG_st msg = {};
    int length = MsgPack_Wrapper(&msg, msgType, values, count, payload, size - MF_FRAME_HEAD_LEN);
    if (length < 0) {
        CLog::Assert("DEBUG", "QN: msg packed session end response\n", kFile, packLine);
        return -1;
    }
    // The header length counts only the payload and the return adds the header back, e.g. 300
    // bytes of XML give a length field of 300 and a frame of 304.
    SetFrameLength(buffer, static_cast<unsigned short>(length));
    return length + MF_FRAME_HEAD_LEN;
}

// Sends one request frame and feeds the single answer to the reassembly.
// Returns the parsePacket result, or -1 with error 210 set on I/O failure.
int Exchange(MF_CLIENT* client, char* buffer, int frameLen, int* error, bool* ioFailed)
{
    *ioFailed = true;
    // ioFailed stays true until both send and receive succeed. This lets callers tell an I/O
    // failure, already reported as MF_ERR_IO, from a -1 that parsePacket returns for a bad frame.
    if (DoSend(client->m_socket, buffer, frameLen) < 0)
        return Fail(error, MF_ERR_IO);
    // The request buffer is cleared and reused for the answer. Only one receive is made, so an
    // answer split over several segments leaves parsePacket holding a partial frame and returning
    // 0, which CheckAnswer rejects.
    memset(buffer, 0, kRequestBuffer);
    int n = DoRecv(client->m_socket, buffer, kRequestBuffer);
    if (n < 0)
        return Fail(error, MF_ERR_IO);
    *ioFailed = false;
    return parsePacket(client, buffer, n);
}

// Result of the last exchange's message: 0 when it is `msgId` with result 200.
// A result of 200 counts only when every field parsed: an answer whose unpack
// failed after its descriptor was set has zeroed slots, not values.
int CheckAnswer(MF_CLIENT* client, int parsed, int msgId, int* error, int errorLine)
{
    // The descriptor is what RecvXml's unpack left; it is null when the unpack failed before
    // choosing one.
    const MFS_MSGDESC_st* desc = client->m_msg.msgDesc;
    if (parsed != 1 || desc == nullptr || desc->msgId != msgId)
        return Fail(error, MF_ERR_ANSWER);
    // Slot 0 is the result because every response descriptor lists its result field first.
    int result = client->m_values[0];
    if (result == 200)
        return client->m_msg.cursor == desc->fieldCount ? 0 : Fail(error, MF_ERR_ANSWER);
    // A positive errorLine reports the failure as an assertion line with that number; 0 writes a
    // plain error line instead. The server's result code becomes the error output.
    if (errorLine > 0)
        CLog::Assert("DEBUG", "QN: application error\n", kFile, errorLine);
    else
        CLog::Line(CLog::kError, "Error parsePacket.");
    return Fail(error, result);
}

// Writes an output the caller asked for (a null output is skipped), truncated to its width.
template <typename T>
void Store(T* out, unsigned int value)
{
    // For example, 70000 stored into an unsigned short port output becomes 4464.
    if (out != nullptr)
        *out = static_cast<T>(value);
}

// Numeric bound at `index` of a pair of strings; a null pair, a null entry or non-numeric text
// gives 0 through atoi.
int Bound(const char** pair, int index)
{
    return (pair != nullptr && pair[index] != nullptr) ? atoi(pair[index]) : 0;
}

// Milliseconds left until `deadline` for one wait of at most kWaitMs.
int WaitBefore(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Clamped to 0..kWaitMs: with 1200 ms left the wait is 1200. Past the deadline it is 0, so
    // poll returns at once and the next loop pass sees the deadline.
    return static_cast<int>(std::max<long long>(0, std::min<long long>(kWaitMs, left.count())));
}

// Waits for and parses the log stream until an exchange completes: 1, or -1
// (with error set when the server went quiet, sent more records than a query
// takes, or did not finish within the overall limit).
int ReceiveLogStream(MF_CLIENT* client, int* error)
{
    const auto deadline = std::chrono::steady_clock::now() + kLogQueryLimit;
    // The record count is reset per query; RecvLogs increments it for each record handed to the
    // callback.
    client->m_logReceived = 0;
    int idle = 0;
    for (;;) {
        if (client->m_logReceived >= MF_MAX_LOG_RECORDS || std::chrono::steady_clock::now() >= deadline)
            return Fail(error, MF_ERR_ANSWER);
        int ready = WaitReady(client->m_socket, POLLIN, WaitBefore(deadline));
        if (ready == 1) {
            // Non-blocking receive after poll reported readability. A spurious wakeup or a signal
            // gives EAGAIN or EINTR and just waits again, without counting as idle.
            ssize_t n = recv(client->m_socket, client->m_recvBuffer, sizeof client->m_recvBuffer, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // 0 means the peer closed the connection; like any other receive error this ends the
            // query with -1 and leaves the error output untouched.
            if (n <= 0)
                return -1;
            // A result of 1 means an XML message completed the exchange. Any received data resets
            // the idle count, even if it only extended a held frame.
            if (parsePacket(client, client->m_recvBuffer, static_cast<int>(n)) == 1)
                return 1;
            idle = 0;
            continue;
        }
        if (idle > kMaxIdle)
            return Fail(error, MF_ERR_ANSWER);
        ++idle;
        // A timeout has already spent its wait, but a failed or not-ready poll (-1 or -2) returns
        // at once, so the one-second sleep keeps the loop from spinning.
        if (ready != 0)
            MF_Sleep(1000);
    }
}

}  // namespace

MF_CLIENT* MF_ClientInit(const char* ip, unsigned short port)
{
    // calloc zeroes the state: no held frame, no callback, counters at 0.
    MF_CLIENT* client = static_cast<MF_CLIENT*>(calloc(1, sizeof(MF_CLIENT)));
    if (client == nullptr)
        return nullptr;
    // Connects synchronously; on failure the block is freed and null returned, so a returned
    // client holds a socket from TcpConnect.
    client->m_socket = TcpConnect(ip, port);
    if (client->m_socket < 0) {
        CLog::Line(CLog::kError, "QN: connect to server failed");
        free(client);
        return nullptr;
    }
    return client;
}

void MF_ClientDestroy(MF_CLIENT* client)
{
    if (client == nullptr)
        return;
    if (client->m_socket != -1)
        close(client->m_socket);
    free(client);
}

int MF_SET_LOGQUERY_CB(MF_CLIENT* client, MF_LOGQUERY_CB callBack, void* user)
{
    if (client == nullptr || callBack == nullptr)
        return -1;
    // Must be set before MF_ClientQueryLog; without a callback RecvLogs skips records without
    // counting them.
    client->m_logCallBack = callBack;
    client->m_logUser = user;
    return 0;
}

int MF_ClientConfigInfo(void)
{
    return 0;
}

int MF_StateQuery(MF_CLIENT* client, unsigned int* clientOut, unsigned int* channel, unsigned short* portPoolLow,
                  unsigned short* portPoolHigh, unsigned short* listenport, int* error)
{
    if (client == nullptr)
        return Fail(error, MF_ERR_NO_CLIENT);
    char buffer[kRequestBuffer] = {};
    // The state request carries five fields, all sent as 0.
    int values[5] = {};
    int frameLen = PackRequest(buffer, kRequestBuffer, MFS_STATEQUERY_REQ, values, 5, 661, 671);
    if (frameLen < 0)
        return Fail(error, MF_ERR_PACK);
    bool ioFailed;
    int parsed = Exchange(client, buffer, frameLen, error, &ioFailed);
    if (ioFailed || CheckAnswer(client, parsed, MFS_STATEQUERY_RES, error, 711) != 0)
        return -1;

    const MFS_MSGDESC_st* desc = client->m_msg.msgDesc;
    // Outputs are filled by field id, not by position, so they follow whatever order the
    // descriptor uses; the result field falls to default.
    for (int i = 0; i < desc->fieldCount; ++i) {
        unsigned int v = static_cast<unsigned int>(client->m_values[i]);
        switch (desc->fields[i]) {
        case STATE_CLIENT: Store(clientOut, v); break;
        case STATE_CHANNEL: Store(channel, v); break;
        case STATE_POOL_LOW: Store(portPoolLow, v); break;
        case STATE_POOL_HIGH: Store(portPoolHigh, v); break;
        case STATE_LISTENPORT: Store(listenport, v); break;
        default: break;
        }
    }
    return 0;
}

int MF_ClientRemoteConfig(MF_CLIENT* client, unsigned short listenPort, unsigned short eventPort,
                          unsigned short portPoolHigh, unsigned short portPoolLow, int* error)
{
    if (client == nullptr)
        return Fail(error, MF_ERR_NO_CLIENT);
    char buffer[kRequestBuffer] = {};
    // The order must match the configure request descriptor: listen port, event port, pool high,
    // pool low.
    int values[4] = {listenPort, eventPort, portPoolHigh, portPoolLow};
    CLog::Line(CLog::kAll, "PackHead-------------begin.");
    CLog::Line(CLog::kAll, "PackHead-------------end.");
    CLog::Line(CLog::kAll, "MsgPack_Wrapper-------------begin.");
    int frameLen = PackRequest(buffer, kRequestBuffer, MFS_CONFIGURE_REQ, values, 4, 553, 562);
    CLog::Line(CLog::kAll, "MsgPack_Wrapper-------------end.");
    if (frameLen < 0)
        return Fail(error, MF_ERR_PACK);
    CLog::Printf(CLog::kInfo, "QN: config request %s\n", buffer + MF_FRAME_HEAD_LEN);
    bool ioFailed;
    int parsed = Exchange(client, buffer, frameLen, error, &ioFailed);
    if (ioFailed)
        return -1;
    // Succeeds only for MFS_CONFIGURE_RES with result 200 and every field parsed; errorLine 0
    // makes a failure log a plain error line.
    return CheckAnswer(client, parsed, MFS_CONFIGURE_RES, error, 0);
}

int MF_ClientQueryLog(MF_CLIENT* client, int type, const char** minimum, const char** maximum, int* error)
{
    // A negative type is reported with the same code as a missing client.
    if (client == nullptr || type < 0)
        return Fail(error, MF_ERR_NO_CLIENT);
    char buffer[kLogRequestBuffer] = {};
    // Pair index 0 holds dates and index 1 holds times. Together they give type, date min, date
    // max, time min and time max in the log request's field order.
    int values[5] = {type, Bound(minimum, 0), Bound(maximum, 0), Bound(minimum, 1), Bound(maximum, 1)};
    int frameLen = PackRequest(buffer, kLogRequestBuffer, MFS_LOGQUERY_REQ, values, 5, 661, 671);
    if (frameLen < 0)
        return Fail(error, MF_ERR_PACK);
    if (DoSend(client->m_socket, buffer, frameLen) < 0)
        return Fail(error, MF_ERR_IO);
    CLog::Printf(CLog::kInfo, "QN; client send signal | %s\n", buffer);

    // RecvXml returns 0 for a log response with result 200, so log data keeps flowing until
    // another XML message or an unpack failure completes the exchange.
    if (ReceiveLogStream(client, error) != 1)
        return -1;
    const MFS_MSGDESC_st* desc = client->m_msg.msgDesc;
    // Null when the completing message could not be unpacked at all.
    if (desc == nullptr) {
        CLog::Assert("DEBUG", "QN; the msg of mfclient is null\n", kFile, 256);
        return Fail(error, MF_ERR_ANSWER);
    }
    // Only a session end message signals success; any other completing message is an error.
    if (desc->msgId == MFS_SESSION_END)
        return 0;
    if (desc->msgId == MFS_LOGQUERY_RES && client->m_values[0] != 200)
        return Fail(error, MF_ERR_LOG_RESULT);
    return Fail(error, MF_ERR_ANSWER);
}

int GetLogTime(char* date, int dateSize, char* time, int timeSize)
{
    // The minimums match the record fields GenerateLog writes into: 12 bytes for the date and 10
    // for the time.
    if (date == nullptr || time == nullptr || dateSize < 12 || timeSize < 10) {
        CLog::Line(CLog::kError, "QN: input buffer is null or the length of buffer is small");
        return -1;
    }
    time_t now = ::time(nullptr);
    struct tm local;
    // localtime_r fills a local struct rather than a shared static one, so concurrent callers do
    // not overwrite each other.
    if (now == static_cast<time_t>(-1) || localtime_r(&now, &local) == nullptr)
        return -1;
    // Eight date digits and six time digits, e.g. 9:30:15 gives "093015"; snprintf truncates to
    // the given size.
    snprintf(date, static_cast<size_t>(dateSize), "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    snprintf(time, static_cast<size_t>(timeSize), "%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec);
    CLog::Printf(CLog::kAll, "QN: data %s, time %s;\n", date, time);
    return 0;
}

int GenerateLog(LOG_st* log, unsigned short type, const char* text, int textLength)
{
    // The bound keeps the text plus the fixed header within MF_LOG_RECORD_SIZE, so the copy below
    // stays inside the record.
    if (log == nullptr || text == nullptr || textLength < 0 || textLength > MF_LOG_RECORD_SIZE - MF_LOG_FIXED_SIZE) {
        CLog::Line(CLog::kError, "QN: input param is null");
        return -1;
    }
    unsigned char* p = log->data;
    // Zeroing first leaves the unused tail of the date and time fields NUL-padded, the form
    // FieldNumber reads on the receiving side.
    memset(p, 0, MF_LOG_RECORD_SIZE);
    int length = textLength + MF_LOG_FIXED_SIZE;
    // Type and total length are stored big-endian in bytes 0-3, e.g. type 0x0102 becomes 01 02.
    // The length counts the fixed header as well as the text.
    p[0] = static_cast<unsigned char>(type >> 8);
    p[1] = static_cast<unsigned char>(type & 0xff);
    p[2] = static_cast<unsigned char>(length >> 8);
    p[3] = static_cast<unsigned char>(length & 0xff);
    // The date goes at offset 4 (12 bytes) and the time at offset 16 (10 bytes), the layout
    // RecvLogs reads back.
    if (GetLogTime(reinterpret_cast<char*>(p + 4), 12, reinterpret_cast<char*>(p + 16), 10) != 0) {
        CLog::Line(CLog::kError, "QN: get log time failed");
        return -1;
    }
    // The text is copied without a terminator; its extent is given by the length field.
    memcpy(p + MF_LOG_FIXED_SIZE, text, static_cast<size_t>(textLength));
    return 0;
}
