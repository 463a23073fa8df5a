#include "xml/XmlNodeScanner.h"

#include <string.h>

int CXmlNodeScanner::NameLength(const char* text, int length, int offset)
{
    int i = offset;
    while (i < length && !IsSpace(text[i]) && text[i] != '/' && text[i] != '>')
        ++i;
    return i - offset;
}

bool CXmlNodeScanner::StartsWith(int at, const char* prefix) const
{
    int n = static_cast<int>(strlen(prefix));
    return at + n <= m_len && memcmp(m_text + at, prefix, static_cast<size_t>(n)) == 0;
}

int CXmlNodeScanner::Find(int from, const char* what) const
{
    int n = static_cast<int>(strlen(what));
    for (int i = from; i + n <= m_len; ++i) {
        if (m_text[i] == what[0] && memcmp(m_text + i, what, static_cast<size_t>(n)) == 0)
            return i;
    }
    return -1;
}

int CXmlNodeScanner::TagClose(int from, bool internalSubset) const
{
    char quote = 0;
    bool inSubset = false;
    for (int i = from; i < m_len; ++i) {
        char c = m_text[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (internalSubset && (c == '[' || c == ']')) {
            inSubset = (c == '[');
        } else if (c == '>' && !inSubset) {
            return i + 1;
        }
    }
    return -1;
}

void CXmlNodeScanner::Error(XmlNode& node, const char* error, int end)
{
    node.kind = XNK_ERROR;
    node.error = error;
    node.end = end;
}

void CXmlNodeScanner::Special(XmlNode& node, XmlNodeKind kind, int bodyFrom, const char* terminator, const char* error)
{
    int at = Find(bodyFrom, terminator);
    if (at < 0)
        return Error(node, error, m_len);
    node.kind = kind;
    node.end = at + static_cast<int>(strlen(terminator));
}

void CXmlNodeScanner::Tag(XmlNode& node)
{
    int p = node.start;
    bool endTag = StartsWith(p, "</");
    node.nameStart = p + (endTag ? 2 : 1);
    node.nameLen = NameLength(m_text, m_len, node.nameStart);
    if (!endTag && (node.nameStart >= m_len || !IsNameStart(static_cast<unsigned char>(m_text[node.nameStart])))) {
        node.nameLen = 0;
        return Error(node, "first_tag_syntax", p + 1);
    }
    int close = TagClose(node.nameStart + node.nameLen, false);
    if (close < 0)
        return Error(node, "unterminated_tag_syntax", m_len);
    node.end = close;
    if (endTag)
        node.kind = XNK_END_TAG;
    else
        node.kind = (m_text[close - 2] == '/') ? XNK_EMPTY_TAG : XNK_START_TAG;
}

bool CXmlNodeScanner::Next(XmlNode& node)
{
    if (m_pos >= m_len)
        return false;
    node = XmlNode{XNK_TEXT, m_pos, m_pos, 0, 0, nullptr};
    if (m_text[m_pos] != '<') {
        const void* lt = memchr(m_text + m_pos, '<', static_cast<size_t>(m_len - m_pos));
        node.end = lt ? static_cast<int>(static_cast<const char*>(lt) - m_text) : m_len;
    } else if (StartsWith(m_pos, "<!--")) {
        Special(node, XNK_COMMENT, m_pos + 4, "-->", "comment_tag_syntax");
    } else if (StartsWith(m_pos, "<![CDATA[")) {
        Special(node, XNK_CDATA, m_pos + 9, "]]>", "cdata_section_syntax");
    } else if (StartsWith(m_pos, "<!DOCTYPE")) {
        int close = TagClose(m_pos + 9, true);
        if (close < 0) {
            Error(node, "doctype_tag_syntax", m_len);
        } else {
            node.kind = XNK_DOCTYPE;
            node.end = close;
        }
    } else if (StartsWith(m_pos, "<!")) {
        const void* gt = memchr(m_text + m_pos, '>', static_cast<size_t>(m_len - m_pos));
        Error(node, "exclamation_tag_syntax", gt ? static_cast<int>(static_cast<const char*>(gt) - m_text) + 1 : m_len);
    } else if (StartsWith(m_pos, "<?")) {
        Special(node, XNK_PI, m_pos + 2, "?>", "unterminated_tag_syntax");
    } else {
        Tag(node);
    }
    m_pos = node.end;
    return true;
}
