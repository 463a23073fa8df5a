// Splits XML text into nodes (tags, text, comments, CDATA, processing
// instructions, DOCTYPE) without building anything; every read is bounded by
// the given length.
#ifndef SC_XML_NODE_SCANNER_H
#define SC_XML_NODE_SCANNER_H

enum XmlNodeKind {
    XNK_TEXT,
    XNK_START_TAG,
    XNK_EMPTY_TAG,
    XNK_END_TAG,
    XNK_COMMENT,
    XNK_CDATA,
    XNK_PI,
    XNK_DOCTYPE,
    XNK_ERROR,
};

struct XmlNode {
    XmlNodeKind kind;
    int start;          // offset of the node's first byte
    int end;            // offset after the node; the scan goes on from here
    int nameStart;      // tag name of tags (and of bad tags where known)
    int nameLen;
    const char* error;  // record name for XNK_ERROR
};

class CXmlNodeScanner {
public:
    CXmlNodeScanner(const char* text, int length, int offset = 0) : m_text(text), m_len(length), m_pos(offset) {}

    // Fills `node` with the node at the current offset; false at the end.
    bool Next(XmlNode& node);

    // Length of the tag name that begins at `offset` (up to whitespace, '/' or '>').
    static int NameLength(const char* text, int length, int offset);
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool IsNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x61; }

private:
    bool StartsWith(int at, const char* prefix) const;
    int Find(int from, const char* what) const;
    // Offset after the first '>' outside quotes (and, for a DOCTYPE, outside
    // its [...] internal subset) from `from`, or -1.
    int TagClose(int from, bool internalSubset) const;
    void Special(XmlNode& node, XmlNodeKind kind, int bodyFrom, const char* terminator, const char* error);
    void Tag(XmlNode& node);
    void Error(XmlNode& node, const char* error, int end);

    const char* m_text;
    int m_len;
    int m_pos;
};

#endif
