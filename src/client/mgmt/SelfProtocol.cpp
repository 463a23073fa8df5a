/*
 * Encodes and decodes the XML messages of the management protocol. Each message is described by an
 * MFS_MSGDESC_st giving its id, method index, event type and the field ids it carries. An
 * EventTable per event gives the event name, its method names and the element name of each field
 * id. MsgPack_Wrapper builds an "MFS" root carrying the event name, a "method" element carrying
 * the method name in its "xmlns" attribute, and one element per field. MsgUnPack_Wrapper reads
 * these back, picks the descriptor from the event and method names, and stores field values into
 * the caller's slots, advancing msg->cursor per field.
 */
#include "mgmt/SelfProtocol.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "mgmt/BinaryCom.h"
#include "Log.h"
#include "xml/XmlDoc.h"

namespace {

const char kFile[] = "src/client/SelfProtocol";
// Event and method names are read into 20-byte fields.
const size_t kNameField = 20;

const char* const STATE_METHOD_STRING[] = {"state_request", "state_response", "state_confinfo"};
const char* const CONFIG_METHOD_STRING[] = {"conf_request", "conf_response"};
const char* const LOG_METHOD_STRING[] = {"log_request", "log_response", "log_data"};
const char* const SESSION_METHOD_STRING[] = {"session_end"};

// Field ids index these tables, e.g. STATE_CLIENT must be the position of "client"; InsertFields
// refuses ids past the end of the table.
const char* const STATE_QUERY_STRING[] = {"result", "client", "channel", "portPoolLow", "portPoolHigh", "listenport"};
const char* const CONFIGURE_STRING[] = {"result", "listenPort", "eventPort", "portPoolHigh", "portPoolLow"};
const char* const LOG_QUERY_STRING[] = {"result", "type", "data_min", "data_max", "time_min", "time_max", "number", "sequence", "text", "end"};
const char* const SESSION_CONTROL_STRING[] = {"result"};

// firstMsgId is the id of the event's first method, and later methods follow it in order, so
// method index i maps to firstMsgId plus i.
struct EventTable {
    const char* name;
    const char* const* methods;
    int methodCount;
    const char* const* fields;
    int fieldCount;
    int firstMsgId;
};

template <typename T, size_t N>
constexpr int Count(T (&)[N]) { return static_cast<int>(N); }

// Positions must match the MFS_EVENT_* values, because an event type indexes this table, kInserts
// and kParsers directly.
const EventTable kEvents[] = {
    {"status query", STATE_METHOD_STRING, Count(STATE_METHOD_STRING), STATE_QUERY_STRING, Count(STATE_QUERY_STRING), MFS_STATEQUERY_REQ},
    {"configure", CONFIG_METHOD_STRING, Count(CONFIG_METHOD_STRING), CONFIGURE_STRING, Count(CONFIGURE_STRING), MFS_CONFIGURE_REQ},
    {"query log", LOG_METHOD_STRING, Count(LOG_METHOD_STRING), LOG_QUERY_STRING, Count(LOG_QUERY_STRING), MFS_LOGQUERY_REQ},
    {"session control", SESSION_METHOD_STRING, Count(SESSION_METHOD_STRING), SESSION_CONTROL_STRING, Count(SESSION_CONTROL_STRING), MFS_SESSION_END},
};

// Field lists in the order the XML elements are written and read; each response lists its result
// first, where CheckAnswer reads it.
const int kStateReq[] = {STATE_CLIENT, STATE_CHANNEL, STATE_POOL_LOW, STATE_POOL_HIGH, STATE_LISTENPORT};
const int kStateRes[] = {STATE_RESULT, STATE_CLIENT, STATE_CHANNEL, STATE_POOL_LOW, STATE_POOL_HIGH, STATE_LISTENPORT};
const int kStateConf[] = {STATE_POOL_LOW, STATE_POOL_HIGH, STATE_LISTENPORT};
const int kConfReq[] = {CONF_LISTENPORT, CONF_EVENTPORT, CONF_POOL_HIGH, CONF_POOL_LOW};
const int kConfRes[] = {CONF_RESULT, CONF_LISTENPORT, CONF_EVENTPORT, CONF_POOL_HIGH, CONF_POOL_LOW};
const int kLogReq[] = {LOG_TYPE, LOG_DATA_MIN, LOG_DATA_MAX, LOG_TIME_MIN, LOG_TIME_MAX};
const int kLogRes[] = {LOG_RESULT, LOG_NUMBER};
const int kLogData[] = {LOG_TYPE, LOG_DATA_MIN, LOG_TIME_MIN, LOG_TEXT};
const int kSessionEnd[] = {SESSION_RESULT};

// Builds event name, method and fields of `msg` under the root element.
int InsertFields(CXmlDoc& doc, MFS_MSG_st* msg, const EventTable& event)
{
    const MFS_MSGDESC_st* desc = msg->msgDesc;
    // The event name goes on the root element that MsgPack added just before.
    if (!doc.SetAttribute(doc.m_mainPos, "event", event.name, 0)) {
        CLog::Line(CLog::kError, "QN: add attribute of root element failed");
        return -1;
    }
    if (!doc.AddElement("method", nullptr, CXmlDoc::MNF_CHILD)) {
        CLog::Line(CLog::kError, "QN: add event element failed");
        return -1;
    }
    if (!doc.EnterElement()) {
        CLog::Assert("TRUE", "xml enter into an element failed\n", kFile, __LINE__);
        return -1;
    }
    // methodIndex picks the method name, e.g. 1 gives "state_response".
    if (!doc.SetAttribute(doc.m_mainPos, "xmlns", event.methods[desc->methodIndex], 0)) {
        CLog::Line(CLog::kError, "QN: add attribute for event element failed");
        return -1;
    }
    // Values are read by position i from the caller's slots, which MsgPack_Wrapper checked hold at
    // least fieldCount entries; cursor counts the fields written.
    for (int i = 0; i < desc->fieldCount; ++i) {
        int field = desc->fields[i];
        if (field >= event.fieldCount) {
            CLog::Line(CLog::kError, "QN: the sequence of element is exceed max");
            return -1;
        }
        // Only the text field of a log event is written from msg->text; every other field comes
        // from its value slot.
        bool ok = (field == LOG_TEXT && desc->eventType == MFS_EVENT_LOG)
                      ? doc.AddElement(event.fields[field], msg->text, CXmlDoc::MNF_CHILD)
                      : doc.AddElement(event.fields[field], msg->values[i], CXmlDoc::MNF_CHILD);
        if (!ok) {
            CLog::Assert("TRUE", "QN: insert child element Error\n", kFile, __LINE__);
            return -1;
        }
        msg->cursor++;
    }
    return 0;
}

// Copies a received text into the caller's declared buffer; refused without one.
bool StoreText(MFS_MSG_st* msg, const std::string& text)
{
    CLog::Printf(CLog::kAll, "LogQuery text:%s\n", text.c_str());
    // The address's low 32 bits, as the line has always shown it.
    CLog::Printf(CLog::kAll, "LogQuery text addr:%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(msg->text)));
    // Without a destination buffer the text is refused, and the whole parse fails.
    if (msg->text == nullptr || msg->textSize <= 0)
        return false;
    // Truncates to leave room for the terminator: textSize 8 and a 10-character text store 7
    // characters plus NUL, while a 3-character text is stored whole. The slot gets the stored
    // length.
    size_t n = text.size() < static_cast<size_t>(msg->textSize) ? text.size() : static_cast<size_t>(msg->textSize) - 1;
    memcpy(msg->text, text.data(), n);
    msg->text[n] = '\0';
    msg->values[msg->cursor] = static_cast<int>(n);
    return true;
}

// Reads the fields of `msg` in descriptor order from inside "method".
int ParseFields(CXmlDoc& doc, MFS_MSG_st* msg, const EventTable& event, bool reportMissing)
{
    const MFS_MSGDESC_st* desc = msg->msgDesc;
    if (!doc.EnterElement()) {
        CLog::Line(CLog::kError, "QN: into elem failed");
        return -1;
    }
    // Elements are looked up by name in descriptor order; a missing one ends the parse and is
    // logged only when reportMissing is set (state and configure).
    for (int i = 0; i < desc->fieldCount; ++i) {
        const char* name = event.fields[desc->fields[i]];
        if (!doc.FindElement(name)) {
            if (reportMissing)
                CLog::Printf(CLog::kError, "QN: find %s failed\n", name);
            return -1;
        }
        // Stops before writing past the caller's slots.
        if (msg->cursor >= msg->valueCount)
            return -1;
        std::string text = doc.GetElementText(doc.m_mainPos);
        if (desc->fields[i] == LOG_TEXT && desc->eventType == MFS_EVENT_LOG) {
            if (!StoreText(msg, text))
                return -1;
        } else {
            // atoi gives 0 for empty or non-numeric text.
            msg->values[msg->cursor] = atoi(text.c_str());
        }
        msg->cursor++;
    }
    if (!doc.LeaveElement()) {
        CLog::Line(CLog::kError, "QN: out of elem failed");
        return -1;
    }
    return 0;
}

// Finds the event table whose name is `name`; null when none is.
const EventTable* FindEvent(const std::string& name)
{
    if (name.size() >= kNameField)
        return nullptr;
    for (const EventTable& e : kEvents) {
        if (name == e.name)
            return &e;
    }
    return nullptr;
}

int FindMethod(const EventTable& event, const std::string& name)
{
    if (name.size() >= kNameField)
        return -1;
    for (int i = 0; i < event.methodCount; ++i) {
        if (name == event.methods[i])
            return i;
    }
    return -1;
}

}  // namespace

const MFS_MSGDESC_st StateQuery_RequestMsg = {MFS_STATEQUERY_REQ, 0, MFS_EVENT_STATE, Count(kStateReq), kStateReq};
const MFS_MSGDESC_st StateQuery_ResponseMsg = {MFS_STATEQUERY_RES, 1, MFS_EVENT_STATE, Count(kStateRes), kStateRes};
const MFS_MSGDESC_st StateConfInfo_RequestMsg = {MFS_STATECONFINFO_REQ, 2, MFS_EVENT_STATE, Count(kStateConf), kStateConf};
const MFS_MSGDESC_st Configure_RequestMsg = {MFS_CONFIGURE_REQ, 0, MFS_EVENT_CONFIGURE, Count(kConfReq), kConfReq};
const MFS_MSGDESC_st Configure_ResponseMsg = {MFS_CONFIGURE_RES, 1, MFS_EVENT_CONFIGURE, Count(kConfRes), kConfRes};
const MFS_MSGDESC_st LogQuery_RequestMsg = {MFS_LOGQUERY_REQ, 0, MFS_EVENT_LOG, Count(kLogReq), kLogReq};
const MFS_MSGDESC_st LogQuery_ResponseMsg = {MFS_LOGQUERY_RES, 1, MFS_EVENT_LOG, Count(kLogRes), kLogRes};
const MFS_MSGDESC_st LogData_Msg = {MFS_LOGDATA, 2, MFS_EVENT_LOG, Count(kLogData), kLogData};
const MFS_MSGDESC_st SessionEnd_Msg = {MFS_SESSION_END, 0, MFS_EVENT_SESSION, Count(kSessionEnd), kSessionEnd};

// Indexed by message id, so this order must follow the MFS_* id values and, within an event, the
// method order. For example, "log_data" is method 2 of "query log" and resolves to the entry two
// after LogQuery_RequestMsg, which is LogData_Msg.
const MFS_MSGDESC_st* const MFS_MsgArray[MFS_MSG_COUNT] = {
    &StateQuery_RequestMsg, &StateQuery_ResponseMsg, &StateConfInfo_RequestMsg,
    &Configure_RequestMsg, &Configure_ResponseMsg, &LogQuery_RequestMsg,
    &LogQuery_ResponseMsg, &LogData_Msg, &SessionEnd_Msg,
};

// Each wrapper binds one event to its table; MsgPack and MsgUnPack select them by event index.
int StateQueryInsert(CXmlDoc& doc, MFS_MSG_st* msg) { return InsertFields(doc, msg, kEvents[MFS_EVENT_STATE]); }
int ConfigureInsert(CXmlDoc& doc, MFS_MSG_st* msg) { return InsertFields(doc, msg, kEvents[MFS_EVENT_CONFIGURE]); }
int LogQueryInsert(CXmlDoc& doc, MFS_MSG_st* msg) { return InsertFields(doc, msg, kEvents[MFS_EVENT_LOG]); }
int SessionControlInsert(CXmlDoc& doc, MFS_MSG_st* msg) { return InsertFields(doc, msg, kEvents[MFS_EVENT_SESSION]); }
int StateQueryParse(CXmlDoc& doc, MFS_MSG_st* msg) { return ParseFields(doc, msg, kEvents[MFS_EVENT_STATE], true); }
int ConfigureParse(CXmlDoc& doc, MFS_MSG_st* msg) { return ParseFields(doc, msg, kEvents[MFS_EVENT_CONFIGURE], true); }
// Log and session parses stay silent about missing elements.
int LogQueryParse(CXmlDoc& doc, MFS_MSG_st* msg) { return ParseFields(doc, msg, kEvents[MFS_EVENT_LOG], false); }
int SessionControlParse(CXmlDoc& doc, MFS_MSG_st* msg) { return ParseFields(doc, msg, kEvents[MFS_EVENT_SESSION], false); }

int MsgPack(CXmlDoc& doc, MFS_MSG_st* msg)
{
    if (!doc.AddElement("MFS", nullptr, 0)) {
        CLog::Line(CLog::kError, "QN: add root element failed");
        return -1;
    }
    static const struct {
        int (*insert)(CXmlDoc&, MFS_MSG_st*);
        const char* failure;
    } kInserts[] = {
        {StateQueryInsert, "QN: state query insert failed"},
        {ConfigureInsert, "QN: configure insert failed"},
        {LogQueryInsert, "QN: log query insert failed"},
        {SessionControlInsert, "QN: session control insert failed"},
    };
    // The descriptor's event type chooses the insert function; a type outside the table is
    // refused.
    int event = msg->msgDesc->eventType;
    if (event < 0 || event >= Count(kInserts)) {
        CLog::Line(CLog::kError, "QN: event type is error");
        return -1;
    }
    if (kInserts[event].insert(doc, msg) != 0) {
        CLog::Line(CLog::kError, kInserts[event].failure);
        return -1;
    }
    // The result is the length of the XML text built, which MsgPack_Wrapper copies out.
    return static_cast<int>(doc.m_text.size());
}

int MsgPack_Wrapper(MFS_MSG_st* msg, int msgType, int* values, int valueCount, char* buffer, int bufferSize)
{
    if (msg == nullptr || values == nullptr || buffer == nullptr) {
        CLog::Line(CLog::kError, "QN: input value is null");
        return -1;
    }
    if (msgType < 0 || msgType >= MFS_MSG_COUNT) {
        CLog::Line(CLog::kError, "QN: msg type is invalid");
        return -1;
    }
    // The id indexes the descriptor table directly, so ids must match array positions.
    msg->msgDesc = MFS_MsgArray[msgType];
    // The caller must supply a value for each field the descriptor lists, e.g. 5 for a state
    // request.
    if (msg->msgDesc->fieldCount > valueCount)
        return -1;
    msg->values = values;
    msg->valueCount = valueCount;

    CXmlDoc doc;
    int length = MsgPack(doc, msg);
    if (length < 0)
        return -1;
    // Text longer than the room is refused. A text that fits is copied without a terminator, e.g.
    // 300 bytes into a 508-byte room leave the rest of the buffer as it was.
    if (length > bufferSize) {
        CLog::Line(CLog::kError, "QN: the length of xml is exceed max length of buffer");
        return -1;
    }
    memcpy(buffer, doc.m_text.data(), static_cast<size_t>(length));
    return length;
}

int MsgUnPack(CXmlDoc& doc, MFS_MSG_st* msg)
{
    if (!doc.FindElement("MFS"))
        return -1;
    // The event attribute is read from the root before moving to its method child.
    std::string eventName = doc.GetAttribute(doc.m_mainPos, "event");
    if (!doc.FindChildElement("method")) {
        CLog::Line(CLog::kError, "QN: find event element failed");
        return -1;
    }
    std::string methodName = doc.GetAttribute(doc.m_childPos, "xmlns");
    if (!doc.EnterElement()) {
        CLog::Line(CLog::kError, "QN: enter into event element failed");
        return -1;
    }
    const EventTable* event = FindEvent(eventName);
    if (event == nullptr) {
        CLog::Line(CLog::kError, "QN: the type of event is invalid");
        return -1;
    }
    int method = FindMethod(*event, methodName);
    // Session control is handled loosely: a bad method is logged only for it, its slot count is
    // not checked, and a failed field parse still returns success.
    bool session = event->firstMsgId == MFS_SESSION_END;
    if (method < 0) {
        if (session)
            CLog::Line(CLog::kError, "QN; the method value is error");
        return -1;
    }
    // The method index is added to the event's first id, e.g. "log_response" selects the
    // descriptor right after the log request's.
    msg->msgDesc = MFS_MsgArray[event->firstMsgId + method];
    if (!session && msg->msgDesc->fieldCount > msg->valueCount) {
        CLog::Line(CLog::kError, "QN: the element value array is too small");
        return -1;
    }
    static int (*const kParsers[])(CXmlDoc&, MFS_MSG_st*) = {StateQueryParse, ConfigureParse, LogQueryParse, SessionControlParse};
    // The event's position in kEvents selects the parser, so kParsers must follow the kEvents
    // order.
    if (kParsers[event - kEvents](doc, msg) != 0) {
        if (!session) {
            CLog::Line(CLog::kError, "QN: parse state query failed");
            return -1;
        }
        // A session end whose field failed to parse is still returned as success with its
        // descriptor set; its cursor shows how far parsing got.
        CLog::Line(CLog::kError, "QN: parse session control failed");
    }
    if (!doc.LeaveElement()) {
        CLog::Line(CLog::kError, "QN: out of event element failed");
        return -1;
    }
    return 0;
}

int MsgUnPack_Wrapper(MFS_MSG_st* msg, int* values, int valueCount, const char* text, int length)
{
    if (msg == nullptr || values == nullptr || text == nullptr || length < 0)
        return -1;
    msg->values = values;
    msg->valueCount = valueCount;
    CXmlDoc doc;
    // The payload has no terminator, so it is copied into a string that stops at the first NUL
    // within length, e.g. a 300-byte payload with no NUL loads all 300 bytes.
    doc.LoadText(std::string(text, strnlen(text, static_cast<size_t>(length))).c_str());
    return MsgUnPack(doc, msg);
}
