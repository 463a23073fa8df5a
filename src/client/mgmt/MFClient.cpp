/*
 * Reassembles framed data from the management connection and routes each whole frame by its type
 * byte. parsePacket walks a received chunk frame by frame. A whole frame goes straight to
 * RecvQuery, and a trailing incomplete one is copied into m_saveBuffer. CompleteHeld tops up the
 * held frame from the next chunk before it is dispatched. XML frames are unpacked into the
 * client's m_msg and m_values by RecvXml, and log frames are split into records for the host
 * callback by RecvLogs. The held-frame state lives in the client across calls, so chunks of one
 * connection must be fed in receive order.
 */
#include "mgmt/MFClient.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mgmt/BinaryCom.h"
#include "Log.h"

namespace {

const char kFile[] = "src/client/MFClient";
const int kDateField = 12;
const int kTimeField = 10;

// Big-endian 16-bit read, e.g. bytes 01 2C give 300.
unsigned short Be16(const char* p)
{
    return static_cast<unsigned short>((static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]));
}

// atoi of a NUL-padded fixed field that may fill its whole width.
int FieldNumber(const char* field, int width)
{
    // Width must stay below 16; callers pass 12 and 10. The copy adds the terminator a full-width
    // field lacks, e.g. a time field "093015" gives 93015.
    char text[16];
    memcpy(text, field, static_cast<size_t>(width));
    text[width] = '\0';
    return atoi(text);
}

// Forgets the held frame by resetting the counters only; the bytes stay in m_saveBuffer, which
// parsePacket still reads after CompleteHeld drops them.
void DropHeld(MF_CLIENT* client)
{
    client->m_partial = 0;
    client->m_savedLen = 0;
}

void Hold(MF_CLIENT* client, const char* data, int length)
{
    // Callers keep m_savedLen plus length within MF_SAVE_BUFFER: only header fragments under 4
    // bytes, or parts of frames FrameFits accepted, are held.
    memcpy(client->m_saveBuffer + client->m_savedLen, data, static_cast<size_t>(length));
    client->m_savedLen += length;
    client->m_partial = 1;
}

// Holds the first `n` bytes of `data` and steps past them.
void Take(MF_CLIENT* client, char*& data, int& length, int n)
{
    Hold(client, data, n);
    data += n;
    length -= n;
}

// A payload that cannot be held in the save buffer is refused as a framing error.
bool FrameFits(MF_CLIENT* client, int payload)
{
    // For example, payload 2600 needs 2604 bytes and is refused. Any held bytes are dropped, so
    // the next chunk starts afresh.
    if (payload + MF_FRAME_HEAD_LEN <= MF_SAVE_BUFFER)
        return true;
    DropHeld(client);
    return false;
}

int RecvXml(MF_CLIENT* client, char* payload, int length)
{
    // Both are cleared for each message, so the previous message's fields never show through and a
    // failed unpack leaves a null descriptor or a short cursor.
    memset(&client->m_msg, 0, sizeof client->m_msg);
    memset(client->m_values, 0, sizeof client->m_values);
    if (MsgUnPack_Wrapper(&client->m_msg, client->m_values, MF_VALUE_SLOTS, payload, length) != 0) {
        CLog::Assert("DEBUG", "QN: msg unpack failed\n", kFile, 338);
        // An unpack failure still completes the exchange; callers reject it through their
        // descriptor and cursor checks.
        return 1;
    }
    switch (client->m_msg.msgDesc->msgId) {
    case MFS_STATEQUERY_RES:
    case MFS_CONFIGURE_RES:
        return 1;
    case MFS_LOGQUERY_RES:
        CLog::Line(CLog::kInfo, "QN; client LOGQUERY_RESMSG");
        // A successful log response keeps the exchange open for the log data frames that follow;
        // m_values[1] holds its number field.
        if (client->m_values[0] == 200) {
            client->m_logCount = client->m_values[1];
            return 0;
        }
        CLog::Printf(CLog::kError, "QN; client LOGQUERY_RESERRORMSG");
        return 1;
    case MFS_SESSION_END:
        CLog::Printf(CLog::kInfo, "QN; client SESSION_END");
        return 1;
    default:
        return -1;
    }
}

// Hands each record to the host's callback and counts it, up to
// MF_MAX_LOG_RECORDS per query; the query ends once that many arrived.
int RecvLogs(MF_CLIENT* client, const char* payload, int length)
{
    if (client->m_logCallBack == nullptr)
        return 0;
    int remain = length;
    const char* rec = payload;
    while (remain > 0) {
        if (remain < 4)
            return 0;  // not even a record length left to read
        int recLen = Be16(rec + 2);
        if (recLen > MF_MAX_LOG_RECORD)
            CLog::Assert("DEBUG", "QN: the length of log is invalid\n", kFile, 316);
        // A record too short for its fixed header, or longer than what is left, ends the frame and
        // drops the rest. The loop can only end with remain at 0, so every path returns 0 and a
        // log frame never completes the exchange.
        if (recLen < MF_LOG_FIXED_SIZE || recLen > remain)
            return 0;
        MF_LOG_ITEM item;
        item.type = Be16(rec);
        item.date = FieldNumber(rec + 4, kDateField);
        item.time = FieldNumber(rec + 16, kTimeField);
        // The text points into the frame buffer and has no terminator of its own; it is valid only
        // during the callback.
        item.text = rec + MF_LOG_FIXED_SIZE;
        item.textLength = recLen - MF_LOG_FIXED_SIZE;
        if (client->m_logReceived >= MF_MAX_LOG_RECORDS)
            return 0;
        ++client->m_logReceived;
        client->m_logCallBack(&item, static_cast<int>(sizeof item), client->m_logUser);
        remain -= recLen;
        if (remain != 0 && remain <= 16)
            CLog::Assert("DEBUG", "QN: the length of log is error\n", kFile, 329);
        rec += recLen;
    }
    return remain;
}

// Completes the held frame from `data` (advancing it); returns -2 when the
// whole frame is in the save buffer, else the result parsePacket returns.
int CompleteHeld(MF_CLIENT* client, char*& data, int& length)
{
    if (client->m_partial != 1)
        CLog::Assert("DEBUG", "QN: the value of integ flag is invalid\n", kFile, 452);
    // First the 4-byte header is completed, e.g. with 1 byte held, 3 are taken from the new chunk.
    if (client->m_savedLen < MF_FRAME_HEAD_LEN) {
        int take = MF_FRAME_HEAD_LEN - client->m_savedLen;
        if (length < take) {
            Hold(client, data, length);
            return 0;
        }
        Take(client, data, length, take);
    }
    if (client->m_saveBuffer[0] != MF_FRAME_MAGIC) {
        CLog::Assert("DEBUG", "QN: magic is invalid\n", kFile, 466);
        DropHeld(client);
        return -1;
    }
    int payload = FrameLength(client->m_saveBuffer);
    if (!FrameFits(client, payload))
        return -1;
    // For example, payload 100 with 50 bytes held needs 54 more; from an 80-byte chunk, 26 bytes
    // remain in data for the next frame.
    int missing = payload + MF_FRAME_HEAD_LEN - client->m_savedLen;
    if (length < missing) {
        Hold(client, data, length);
        return 0;
    }
    Take(client, data, length, missing);
    // Dropping only resets the counters, so the whole frame stays readable in m_saveBuffer for
    // RecvQuery.
    DropHeld(client);
    return -2;
}

}  // namespace

int RecvQuery(MF_CLIENT* client, char* frame)
{
    int payload = FrameLength(frame);
    // Byte 1 of the header is the frame type; the caller has the whole frame in one contiguous
    // place.
    switch (frame[1]) {
    case MF_FRAME_XML:
        return RecvXml(client, frame + MF_FRAME_HEAD_LEN, payload);
    case MF_FRAME_LOG:
        return RecvLogs(client, frame + MF_FRAME_HEAD_LEN, payload);
    default:
        return -1;
    }
}

int parsePacket(MF_CLIENT* client, char* data, int length)
{
    if (client == nullptr || data == nullptr || length < 0)
        return -1;
    for (;;) {
        int r;
        if (client->m_partial != 0) {
            r = CompleteHeld(client, data, length);
            if (r != -2)
                return r;
            r = RecvQuery(client, client->m_saveBuffer);
            // Stops when the chunk is used up or the exchange is complete; otherwise the remaining
            // bytes start the next frame.
            if (length == 0 || r == 1)
                return r;
            if (length > MF_FRAME_HEAD_LEN && data[0] != MF_FRAME_MAGIC)
                CLog::Assert("DEBUG", "QN: the magic of the msg is invalid when packet uninteg\n", kFile, 507);
            continue;
        }
        // Under 4 bytes the length is not known yet, so the fragment is held and CompleteHeld
        // finishes the header next time.
        if (length < MF_FRAME_HEAD_LEN) {
            Hold(client, data, length);
            return 0;
        }
        if (data[0] != MF_FRAME_MAGIC) {
            CLog::Assert("DEBUG", "QN: magic is invalid\n", kFile, 408);
            return -1;
        }
        if (client->m_savedLen != 0)
            CLog::Assert("DEBUG", "QN; the length of valid data in save buffer is no zero\n", kFile, 413);
        int frameLen = FrameLength(data) + MF_FRAME_HEAD_LEN;
        // Reported once, when the frame's header first arrives whole.
        if (frameLen - MF_FRAME_HEAD_LEN > MF_MAX_PAYLOAD)
            CLog::Assert("DEBUG", "QN: the length of packet is exceed the max length of packet\n", kFile, 415);
        // Checked before any holding, so a partial frame can never outgrow the save buffer.
        if (!FrameFits(client, frameLen - MF_FRAME_HEAD_LEN))
            return -1;
        if (length < frameLen) {
            Hold(client, data, length);
            return 0;
        }
        r = RecvQuery(client, data);
        // The chunk ended exactly at this frame, so this frame's result is the chunk's result.
        if (length == frameLen)
            return r;
        // The exchange completed but bytes follow; they are dropped with the chunk.
        if (r == 1) {
            CLog::Assert("DEBUG", "QN; recv too much data,please check it\n", kFile, 432);
            return 1;
        }
        // Steps past the dispatched frame so the next pass starts at the following header.
        data += frameLen;
        length -= frameLen;
        if (length > MF_FRAME_HEAD_LEN && data[0] != MF_FRAME_MAGIC)
            CLog::Assert("DEBUG", "QN: the magic of the msg is invalid when packet integ\n", kFile, 442);
    }
}
