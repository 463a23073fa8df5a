// Management message codec: the nine message descriptors and the conversion
// between a message record (type plus value slots) and its XML text.
#ifndef SC_SELF_PROTOCOL_H
#define SC_SELF_PROTOCOL_H

class CXmlDoc;

enum {
    MFS_EVENT_STATE = 0,
    MFS_EVENT_CONFIGURE = 1,
    MFS_EVENT_LOG = 2,
    MFS_EVENT_SESSION = 3,
};

enum {
    MFS_STATEQUERY_REQ = 0,
    MFS_STATEQUERY_RES = 1,
    MFS_STATECONFINFO_REQ = 2,
    MFS_CONFIGURE_REQ = 3,
    MFS_CONFIGURE_RES = 4,
    MFS_LOGQUERY_REQ = 5,
    MFS_LOGQUERY_RES = 6,
    MFS_LOGDATA = 7,
    MFS_SESSION_END = 8,
    MFS_MSG_COUNT = 9,
};

// Field-name indexes within each event's field table.
enum { STATE_RESULT, STATE_CLIENT, STATE_CHANNEL, STATE_POOL_LOW, STATE_POOL_HIGH, STATE_LISTENPORT };
enum { CONF_RESULT, CONF_LISTENPORT, CONF_EVENTPORT, CONF_POOL_HIGH, CONF_POOL_LOW };
enum { LOG_RESULT, LOG_TYPE, LOG_DATA_MIN, LOG_DATA_MAX, LOG_TIME_MIN, LOG_TIME_MAX, LOG_NUMBER, LOG_SEQUENCE, LOG_TEXT, LOG_END };
enum { SESSION_RESULT };

struct MFS_MSGDESC_st {
    int msgId;        // index in MFS_MsgArray
    int methodIndex;  // within the event's method table
    int eventType;
    int fieldCount;
    const int* fields;  // indexes into the event's field-name table
};

// One message. The record owns nothing. Every field but "text" is an integer
// slot; the text travels through `text`, a buffer of `textSize` bytes that the
// caller declares (packing reads it as a NUL-terminated string, unpacking
// copies into it at most textSize - 1 bytes plus a NUL and stores the copied
// length in the text field's slot). Zero the whole record before unpacking.
struct MFS_MSG_st {
    const MFS_MSGDESC_st* msgDesc;
    int* values;
    int valueCount;
    int cursor;
    char* text;
    int textSize;
};

extern const MFS_MSGDESC_st StateQuery_RequestMsg;
extern const MFS_MSGDESC_st StateQuery_ResponseMsg;
extern const MFS_MSGDESC_st StateConfInfo_RequestMsg;
extern const MFS_MSGDESC_st Configure_RequestMsg;
extern const MFS_MSGDESC_st Configure_ResponseMsg;
extern const MFS_MSGDESC_st LogQuery_RequestMsg;
extern const MFS_MSGDESC_st LogQuery_ResponseMsg;
extern const MFS_MSGDESC_st LogData_Msg;
extern const MFS_MSGDESC_st SessionEnd_Msg;
extern const MFS_MSGDESC_st* const MFS_MsgArray[MFS_MSG_COUNT];

// Writes the XML of message type `msgType` (0..8) into `buffer` without a NUL;
// returns its length, or -1 (also when it would not fit `bufferSize`).
int MsgPack_Wrapper(MFS_MSG_st* msg, int msgType, int* values, int valueCount, char* buffer, int bufferSize);
// Reads one message from `text` (at most `length` bytes, or up to a NUL);
// 0 when a message was recognised and parsed, -1 otherwise.
int MsgUnPack_Wrapper(MFS_MSG_st* msg, int* values, int valueCount, const char* text, int length);

int MsgPack(CXmlDoc& doc, MFS_MSG_st* msg);
int MsgUnPack(CXmlDoc& doc, MFS_MSG_st* msg);
int StateQueryInsert(CXmlDoc& doc, MFS_MSG_st* msg);
int ConfigureInsert(CXmlDoc& doc, MFS_MSG_st* msg);
int LogQueryInsert(CXmlDoc& doc, MFS_MSG_st* msg);
int SessionControlInsert(CXmlDoc& doc, MFS_MSG_st* msg);
int StateQueryParse(CXmlDoc& doc, MFS_MSG_st* msg);
int ConfigureParse(CXmlDoc& doc, MFS_MSG_st* msg);
int LogQueryParse(CXmlDoc& doc, MFS_MSG_st* msg);
int SessionControlParse(CXmlDoc& doc, MFS_MSG_st* msg);

#endif
