/*
 * Holds an XML document as its text plus a tree of element records, keeps a parent/main/child
 * cursor over that tree, and edits the text in place. Parse runs the node scanner over the text
 * and keeps a stack of open elements. Each start tag becomes the last child of the innermost open
 * element, and problems are written as self-closing records into m_result. Edits build new text,
 * splice it in with Replace, which shifts the starts behind it, and then lengthen the enclosing
 * records with GrowAncestors.
 */
#include "xml/XmlDoc.h"

#include <stdio.h>
#include <string.h>

#include "xml/XmlEntities.h"
#include "xml/XmlNodeScanner.h"

namespace {

const char kCrLf[] = "\r\n";
// The end tag length is the name plus "</" and ">".
const int kEndTagExtra = 3;
// Records of the last parse stop growing once this long.
const size_t kResultLimit = 999;

// Ends the name part of a FindSibling search string, so "item[2]" or "item/x" compare only "item".
bool IsNameEnd(char c)
{
    return c == '\0' || c == ' ' || c == '=' || c == '/' || c == '[' || c == ']';
}

// Encodes a code point as UTF-8; for example 0xE9 becomes 0xC3 (0xC0 | 3) followed by 0xA9 (0x80 |
// 0x29).
void AppendUtf8(std::string& out, int code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Only lower-case hex letters count because DecodeReference lowers the body first; any other
// character gives -1.
int DigitValue(char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Code of a numeric reference body ("#65", "#x42", already lower case), or 0.
int NumericCode(const char* body, int len)
{
    int base = 10;
    // Position 0 holds '#'. For "#x41" the base is 16 and the loop starts at 2, giving 4 * 16 + 1
    // = 65. A bare "#" or "#x" gives 0.
    int i = 1;
    if (len > 1 && body[1] == 'x') {
        base = 16;
        i = 2;
    }
    if (i >= len)
        return 0;
    int code = 0;
    for (; i < len; ++i) {
        int d = DigitValue(body[i], base);
        if (d < 0)
            return 0;
        code = code * base + d;
    }
    // The body is at most 8 characters, so code cannot overflow. A code of 0 also yields 0, so
    // "&#0;" is not read as a reference.
    return code <= 0x10FFFF ? code : 0;
}

}  // namespace

// Where an attribute's value lies in the start tag, and where a new one goes.
struct CXmlDoc::AttribRange {
    int nameEnd = -1;      // end of the attribute's name when found
    int valueStart = -1;   // value including its quotes, -1 when it has none
    int valueLen = 0;
    bool quoted = false;
    int insertAt = 0;      // end of the last token of the start tag
};

// Position 0 is the document record, so allocation starts at 1. LoadText(nullptr) sets up an
// empty, parsed document.
CXmlDoc::CXmlDoc()
    : m_parentPos(0), m_mainPos(0), m_childPos(0), m_freePos(1), m_deletedPos(0), m_nodeType(0), m_nodeOffset(0),
      m_nodeLength(0), m_docFlags(0), m_posTable(new ElemSlotTable)
{
    LoadText(nullptr);
}

CXmlDoc::~CXmlDoc() = default;

bool CXmlDoc::LoadText(char const* text)
{
    // While either file flag is set, the document stays unchanged and the result is false.
    if (m_docFlags & (MDF_READFILE | MDF_WRITEFILE))
        return false;
    if (text == nullptr) {
        // Swapping with an empty string frees the old buffer. Releasing the table lets Parse
        // reserve it afresh.
        std::string().swap(m_text);
        m_posTable->Release();
    } else {
        m_text = text;
    }
    // The records then describe only the parse that follows.
    m_result.clear();
    Parse();
    return IsWellFormed();
}

bool CXmlDoc::IsWellFormed()
{
    const ElemSlot& doc = Slot(0);
    // A document counts as well-formed only with no IllFormed mark and exactly one top-level
    // element. The no_root_element and root_has_sibling records do not set the mark but still fail
    // this check.
    return !(doc.nFlags & ElemSlot::IllFormed) && doc.iElemChild != 0 && Slot(doc.iElemChild).iElemNext == 0;
}

void CXmlDoc::ClearNavigation()
{
    m_parentPos = m_mainPos = m_childPos = 0;
    m_nodeType = m_nodeOffset = m_nodeLength = 0;
}

void CXmlDoc::Parse()
{
    ClearNavigation();
    m_freePos = 1;
    m_deletedPos = 0;
    // Reserves about one record per 64 bytes plus 8, so 6400 bytes reserves 108; NewPos grows the
    // table beyond that. Reserve never shrinks it.
    m_posTable->Reserve(static_cast<int>(m_text.size() / 64) + 8);
    // Zeroing the document record empties its child list before any links are made.
    Slot(0) = ElemSlot{};
    if (m_text.empty())
        return;

    // Positions of start tags still waiting for their end tag, innermost last.
    std::vector<int> open;
    CXmlNodeScanner scanner(m_text.data(), static_cast<int>(m_text.size()));
    XmlNode node;
    while (scanner.Next(node)) {
        if (node.kind == XNK_START_TAG || node.kind == XNK_EMPTY_TAG) {
            ParseStartTag(node, open);
        } else if (node.kind == XNK_END_TAG) {
            ParseEndTag(node, open);
        } else if (node.kind == XNK_ERROR) {
            // A scanner error becomes a record named by the scanner and marks the document
            // ill-formed.
            AddRecord(node.error, m_text.data() + node.nameStart, node.nameLen, node.start, -1);
            MarkIllFormed();
        }
    }
    // Elements still open at the end are ended innermost first, so each one hoists its children
    // into the enclosing level.
    while (!open.empty()) {
        EndUnended(open.back());
        open.pop_back();
    }

    // The document record spans the whole text.
    Slot(0).nLength = static_cast<int>(m_text.size());
    int root = Slot(0).iElemChild;
    if (root == 0)
        AddRecord("no_root_element", nullptr, 0, -1, -1);
    else if (Slot(root).iElemNext != 0)
        AddRecord("root_has_sibling", nullptr, 0, -1, -1);
    // Levels are set only after every EndUnended has relinked children.
    SetLevels();
    ClearNavigation();
}

void CXmlDoc::ParseStartTag(const XmlNode& node, std::vector<int>& open)
{
    int pos = NewPos();
    ElemSlot& e = Slot(pos);
    e.nStart = node.start;
    // The length starts as the start tag alone; a matching end tag extends it in ParseEndTag.
    e.nStartTagLen = e.nLength = node.end - node.start;
    LinkLastChild(open.empty() ? 0 : open.back(), pos);
    if (node.kind == XNK_START_TAG)
        open.push_back(pos);
}

void CXmlDoc::ParseEndTag(const XmlNode& node, std::vector<int>& open)
{
    const char* name = m_text.data() + node.nameStart;
    size_t match = open.size();
    // Searches outward from the innermost open element. With [a, b, c] open, "</b>" stops at match
    // 2: c is ended without an end tag, and then b is closed.
    while (match > 0 && !TagNameIs(open[match - 1], name, node.nameLen))
        --match;
    if (match == 0) {
        // An end tag that matches no open element is otherwise ignored.
        AddRecord("lone_end_tag", name, node.nameLen, node.start, -1);
        MarkIllFormed();
        return;
    }
    while (open.size() > match) {
        EndUnended(open.back());
        open.pop_back();
    }
    ElemSlot& e = Slot(open.back());
    // The element now runs from its '<' through the '>' of its end tag.
    e.nLength = node.end - e.nStart;
    e.nEndTagLen = node.end - node.start;
    open.pop_back();
}

// An element without an end tag ends at its start tag: its children become
// its following siblings.
void CXmlDoc::EndUnended(int pos)
{
    // Given children c1 and c2 and next sibling n, the sibling chain e, n becomes e, c1, c2, n,
    // all under e's parent. Parent 0 is the document record.
    ElemSlot& e = Slot(pos);
    e.nFlags |= ElemSlot::NoEndTag;
    e.nLength = e.nStartTagLen;
    e.nEndTagLen = 0;
    AddRecord("unended_start_tag", m_text.data() + e.nStart + 1, CXmlNodeScanner::NameLength(m_text.data(), static_cast<int>(m_text.size()), e.nStart + 1), e.nStart, e.StartTagEnd());
    MarkIllFormed();

    int first = e.iElemChild;
    if (first == 0)
        return;
    int last = Slot(first).iElemPrev;
    for (int c = first; c != 0; c = Slot(c).iElemNext)
        Slot(c).iElemParent = e.iElemParent;
    int next = e.iElemNext;
    e.iElemChild = 0;
    e.iElemNext = first;
    // The first hoisted child now follows e, so its iElemPrev, which held the last child, now
    // points back to e.
    Slot(first).iElemPrev = pos;
    Slot(last).iElemNext = next;
    if (next != 0)
        Slot(next).iElemPrev = last;
    else
        Slot(Slot(e.iElemParent).iElemChild).iElemPrev = last;
}

void CXmlDoc::AddRecord(const char* name, const char* tag, int tagLen, int offset, int offset2)
{
    // Checked before appending, so the record that crosses 999 characters is still written in
    // full.
    if (m_result.size() > kResultLimit)
        return;
    m_result += '<';
    m_result += name;
    if (tag != nullptr && tagLen > 0) {
        m_result += " tagname=\"";
        // Quotes are escaped because the name sits inside a double-quoted attribute.
        m_result += EscapeText(std::string(tag, static_cast<size_t>(tagLen)).c_str(), MNF_ESCAPEQUOTES);
        m_result += '"';
    }
    char num[48];
    // Negative offsets are left out of the record.
    if (offset >= 0) {
        snprintf(num, sizeof num, " offset=\"%d\"", offset);
        m_result += num;
    }
    if (offset2 >= 0) {
        snprintf(num, sizeof num, " offset2=\"%d\"", offset2);
        m_result += num;
    }
    m_result += "/>";
}

// Parents always hold lower positions than their children, so one pass in
// allocation order sets every level.
void CXmlDoc::SetLevels()
{
    for (int pos = 1; pos < m_freePos; ++pos) {
        int parent = Slot(pos).iElemParent;
        Slot(pos).SetLevel(parent ? Slot(parent).Level() + 1 : 0);
    }
}

// Takes the head of the m_deletedPos chain, linked through iElemNext, before a fresh position at
// m_freePos. Grow may resize the last segment, so callers take Slot references only after this
// call.
int CXmlDoc::NewPos()
{
    int pos;
    if (m_deletedPos != 0) {
        pos = m_deletedPos;
        m_deletedPos = Slot(pos).iElemNext;
    } else {
        if (m_freePos >= m_posTable->Size())
            m_posTable->Grow();
        pos = m_freePos++;
    }
    Slot(pos) = ElemSlot{};
    return pos;
}

// Constant time: the first child's iElemPrev names the last child.
int CXmlDoc::LastChild(int parent) const
{
    int first = Slot(parent).iElemChild;
    return first ? Slot(first).iElemPrev : 0;
}

void CXmlDoc::LinkLastChild(int parent, int pos)
{
    int last = LastChild(parent);
    if (last != 0)
        return LinkAfter(last, pos);
    ElemSlot& e = Slot(pos);
    e.iElemParent = parent;
    // A lone child is both first and last, so its iElemPrev points to itself.
    e.iElemPrev = pos;
    e.iElemNext = 0;
    Slot(parent).iElemChild = pos;
}

void CXmlDoc::LinkAfter(int prev, int pos)
{
    ElemSlot& e = Slot(pos);
    e.iElemParent = Slot(prev).iElemParent;
    e.iElemPrev = prev;
    e.iElemNext = Slot(prev).iElemNext;
    // Appending at the end also updates the parent's last-child link in its first child's
    // iElemPrev.
    if (e.iElemNext != 0)
        Slot(e.iElemNext).iElemPrev = pos;
    else
        Slot(Slot(e.iElemParent).iElemChild).iElemPrev = pos;
    Slot(prev).iElemNext = pos;
}

bool CXmlDoc::TagNameIs(int pos, const char* name, int len) const
{
    const ElemSlot& e = Slot(pos);
    // The name is measured only within the start tag. Lengths must match exactly, so "item" does
    // not match "items".
    int tagLen = CXmlNodeScanner::NameLength(m_text.data(), e.StartTagEnd(), e.nStart + 1);
    return tagLen == len && memcmp(m_text.data() + e.nStart + 1, name, static_cast<size_t>(len)) == 0;
}

int CXmlDoc::FindSibling(int from, XML_CSTR name) const
{
    const char* n = name.c_str();
    // A name beginning with '/' matches nothing. A null or empty name matches the first element
    // from `from` onward.
    if (n != nullptr && n[0] == '/')
        return 0;
    int len = 0;
    while (n != nullptr && !IsNameEnd(n[len]))
        ++len;
    for (int pos = from; pos != 0; pos = Slot(pos).iElemNext) {
        if (len == 0 || TagNameIs(pos, n, len))
            return pos;
    }
    return 0;
}

bool CXmlDoc::FindElement(XML_CSTR name)
{
    // Continues after the main element, or starts at the parent's first child; parent 0 means the
    // top level.
    int from = m_mainPos ? Slot(m_mainPos).iElemNext : Slot(m_parentPos).iElemChild;
    int found = FindSibling(from, name);
    if (found == 0)
        return false;
    m_mainPos = found;
    m_parentPos = Slot(found).iElemParent;
    m_childPos = 0;
    m_nodeOffset = m_nodeLength = 0;
    m_nodeType = 1;
    return true;
}

bool CXmlDoc::FindChildElement(XML_CSTR name)
{
    // Without a main element, the first element at the current level, of any name, is selected
    // first.
    if (m_mainPos == 0 && !FindElement())
        return false;
    // Continues after the current child, or starts at the main element's first child.
    int from = m_childPos ? Slot(m_childPos).iElemNext : Slot(m_mainPos).iElemChild;
    int found = FindSibling(from, name);
    if (found == 0)
        return false;
    m_childPos = found;
    m_mainPos = Slot(found).iElemParent;
    m_parentPos = Slot(m_mainPos).iElemParent;
    m_nodeType = m_mainPos ? 1 : 0;
    return true;
}

bool CXmlDoc::EnterElement()
{
    // The selected child becomes main. With no child selected, main becomes 0, so a later
    // FindElement starts at the first child.
    if (m_mainPos == 0 || m_nodeType != 1)
        return false;
    m_parentPos = m_mainPos;
    m_mainPos = m_childPos;
    m_childPos = 0;
    m_nodeOffset = m_nodeLength = 0;
    m_nodeType = m_mainPos ? 1 : 0;
    return true;
}

bool CXmlDoc::LeaveElement()
{
    if (m_parentPos == 0)
        return false;
    // The old main becomes the child, so a later FindChildElement continues after it.
    m_childPos = m_mainPos;
    m_mainPos = m_parentPos;
    m_parentPos = Slot(m_parentPos).iElemParent;
    m_nodeOffset = m_nodeLength = 0;
    m_nodeType = 1;
    return true;
}

// Replaces `removeLen` bytes at `offset` and moves every element that starts
// there or later (except `skipPos`, placed by the caller).
void CXmlDoc::Replace(int offset, int removeLen, const std::string& insert, int skipPos)
{
    m_text.replace(static_cast<size_t>(offset), static_cast<size_t>(removeLen), insert);
    int delta = static_cast<int>(insert.size()) - removeLen;
    // Only starts move, and an element starting exactly at `offset` moves too. Inserting 10 bytes
    // at 100 shifts every start of 100 or more by 10; enclosing lengths are left to GrowAncestors.
    for (int pos = 1; pos < m_freePos; ++pos) {
        if (pos != skipPos && Slot(pos).nStart >= offset)
            Slot(pos).nStart += delta;
    }
}

void CXmlDoc::GrowAncestors(int pos, int delta)
{
    for (; pos != 0; pos = Slot(pos).iElemParent)
        Slot(pos).nLength += delta;
    // The loop stops at position 0, so the document record is lengthened separately.
    Slot(0).nLength += delta;
}

bool CXmlDoc::AddElement(char const* name, char const* value, int flags)
{
    bool asChild = (flags & MNF_CHILD) != 0;
    if (asChild && m_mainPos == 0)
        return false;
    int nameLen = name ? static_cast<int>(strlen(name)) : 0;
    // Only the first character of the name is checked.
    if (nameLen == 0 || !CXmlNodeScanner::IsNameStart(static_cast<unsigned char>(name[0])))
        return false;

    std::string elem = "<";
    elem += name;
    int startTagLen;
    // Name "id" with value "7" gives "<id>7</id>": the start tag is 2 + 2 = 4 bytes, the element
    // 10, and the end tag 2 + 3 = 5.
    if (value != nullptr && value[0] != '\0') {
        elem += '>';
        startTagLen = nameLen + 2;
        elem += EscapeText(value, flags);
        elem += "</";
        elem += name;
        elem += '>';
    } else {
        elem += "/>";
        // The empty form "<name/>" is all start tag, so the end tag length below is 0.
        startTagLen = static_cast<int>(elem.size());
    }

    // As a child, the element goes under main after the current child; otherwise it goes under the
    // parent after main.
    int parent = asChild ? m_mainPos : m_parentPos;
    int prevSib = asChild ? m_childPos : m_mainPos;
    // With nothing selected, the new element follows the last existing child.
    if (prevSib == 0)
        prevSib = LastChild(parent);
    // The check comes before NewPos, so a refused element takes no position.
    if (prevSib == 0 && parent != 0 && Slot(parent).nEndTagLen == 0 && m_text[Slot(parent).StartTagEnd() - 2] != '/')
        return false;  // a parent without end tag cannot take content

    int pos = NewPos();
    ElemSlot& e = Slot(pos);
    e.nLength = static_cast<int>(elem.size());
    e.nStartTagLen = startTagLen;
    e.nEndTagLen = startTagLen == e.nLength ? 0 : nameLen + kEndTagExtra;
    InsertNew(pos, parent, prevSib, elem);

    if (asChild) {
        m_childPos = pos;
    } else {
        m_mainPos = pos;
        m_childPos = 0;
    }
    m_nodeType = 1;
    return true;
}

// Places the text of the new element `pos`, one element per line.
void CXmlDoc::InsertNew(int pos, int parent, int prevSib, const std::string& elem)
{
    // Chooses the insertion point, the bytes to remove, and the offset (lead) of the new '<'
    // within the inserted text.
    int at;
    int removeLen = 0;
    int lead = 0;
    std::string insert;
    if (prevSib != 0) {
        // After the previous sibling, whitespace is skipped only when markup or the end of text
        // follows, so the new line lands after the existing line break.
        at = Slot(prevSib).End();
        int ws = at;
        while (ws < static_cast<int>(m_text.size()) && CXmlNodeScanner::IsSpace(m_text[ws]))
            ++ws;
        if (ws == static_cast<int>(m_text.size()) || m_text[ws] == '<')
            at = ws;
        insert = elem + kCrLf;
        LinkAfter(prevSib, pos);
    } else if (parent == 0) {
        // A first top-level element goes at the end of the text.
        at = static_cast<int>(m_text.size());
        insert = elem + kCrLf;
        LinkLastChild(0, pos);
    } else if (Slot(parent).nEndTagLen == 0) {
        // "<p/>" becomes "<p>" CR LF element CR LF "</p>". Every '/' before
        // the '>' goes ("<p//>" is read as empty too), or the tag would still
        // read as an empty element.
        ElemSlot& p = Slot(parent);
        int parentNameLen = CXmlNodeScanner::NameLength(m_text.data(), p.StartTagEnd(), p.nStart + 1);
        // StartTagEnd - 2 is the '/' of "/>". For "<p//>" the loop moves back to 2 and removes 2
        // bytes, leaving a start tag of 5 - 2 = 3 bytes ("<p>").
        at = p.StartTagEnd() - 2;
        removeLen = 1;
        while (at - 1 > p.nStart + parentNameLen && m_text[at - 1] == '/') {
            --at;
            ++removeLen;
        }
        // The new '<' follows ">" and CR LF, 3 bytes into the inserted text.
        lead = 3;
        insert = std::string(">") + kCrLf + elem + kCrLf + "</" + m_text.substr(static_cast<size_t>(p.nStart + 1), static_cast<size_t>(parentNameLen));
        p.nStartTagLen -= removeLen;
        p.nEndTagLen = parentNameLen + kEndTagExtra;
        LinkLastChild(parent, pos);
    } else {
        ElemSlot& p = Slot(parent);
        // The element goes just before the parent's end tag, and lead 2 skips the leading CR LF.
        at = p.End() - p.nEndTagLen;
        lead = 2;
        insert = kCrLf + elem + kCrLf;
        LinkLastChild(parent, pos);
    }
    Slot(pos).nStart = at + lead;
    // SetLevels runs only in Parse, so the level is set here.
    Slot(pos).SetLevel(parent ? Slot(parent).Level() + 1 : 0);
    // pos is skipped because its start is already final; the parent's start lies before `at` and
    // does not move.
    Replace(at, removeLen, insert, pos);
    GrowAncestors(parent, static_cast<int>(insert.size()) - removeLen);
}

bool CXmlDoc::AddElement(char const* name, int value, int flags)
{
    char text[16];
    // 16 bytes hold any 32-bit int in decimal with its sign and NUL.
    snprintf(text, sizeof text, "%d", value);
    return AddElement(name, text, flags);
}

// Scans the start tag of `pos` for the attribute `name`.
bool CXmlDoc::ScanAttrib(int pos, const char* name, AttribRange& found) const
{
    const ElemSlot& e = Slot(pos);
    const char* t = m_text.data();
    // Scan inside the tag: before its closing ">" or "/>".
    int end = e.StartTagEnd() - 1;
    // An empty element's "/>" is excluded; for "<a x=1/>" the scan ends before the '/' at 6.
    if (e.nEndTagLen == 0 && !(e.nFlags & ElemSlot::NoEndTag) && end > e.nStart && t[end - 1] == '/')
        --end;
    int nameLen = static_cast<int>(strlen(name));
    // The scan starts just after the tag name.
    int i = e.nStart + 1 + CXmlNodeScanner::NameLength(t, end, e.nStart + 1);
    found.insertAt = i;
    // A quoted token runs through its closing quote, or to `end` when unclosed. A name also stops
    // at '=', '/' or '?', but a value does not, so href=x/y keeps "x/y".
    auto tokenEnd = [&](int from, bool valueToken) {
        if (t[from] == '"' || t[from] == '\'') {
            const void* q = memchr(t + from + 1, t[from], static_cast<size_t>(end - from - 1));
            return q ? static_cast<int>(static_cast<const char*>(q) - t) + 1 : end;
        }
        int j = from;
        // A quote always opens a quoted token, as it does when the tag's end is found.
        while (j < end && !CXmlNodeScanner::IsSpace(t[j]) && t[j] != '>' && t[j] != '"' && t[j] != '\'' &&
               (valueToken || (t[j] != '=' && t[j] != '/' && t[j] != '?')))
            ++j;
        return j;
    };
    while (i < end) {
        char c = t[i];
        // Separators are skipped one character at a time between tokens.
        if (CXmlNodeScanner::IsSpace(c) || c == '/' || c == '?' || c == '=' || c == '>') {
            ++i;
            continue;
        }
        int nameStart = i;
        i = tokenEnd(i, false);
        // insertAt follows the last token, so a new attribute goes before ">" or "/>".
        found.insertAt = i;
        bool match = (i - nameStart == nameLen) && memcmp(t + nameStart, name, static_cast<size_t>(nameLen)) == 0;
        int j = i;
        while (j < end && CXmlNodeScanner::IsSpace(t[j]))
            ++j;
        int valueStart = -1;
        // A value exists only after '='; a bare name leaves valueStart at -1.
        if (j < end && t[j] == '=') {
            ++j;
            while (j < end && CXmlNodeScanner::IsSpace(t[j]))
                ++j;
            if (j < end && t[j] != '>') {
                valueStart = j;
                i = tokenEnd(j, true);
                found.insertAt = i;
            }
        }
        // The first attribute with the name is used.
        if (match) {
            found.nameEnd = nameStart + nameLen;
            found.valueStart = valueStart;
            found.valueLen = valueStart < 0 ? 0 : i - valueStart;
            found.quoted = valueStart >= 0 && (t[valueStart] == '"' || t[valueStart] == '\'');
            return true;
        }
    }
    return false;
}

bool CXmlDoc::SetAttribute(int pos, char const* name, char const* value, int flags)
{
    if (!ValidElement(pos) || m_nodeType != 1 || name == nullptr || name[0] == '\0')
        return false;
    // The value is always written in double quotes with quotes escaped; a null value gives "".
    std::string quoted = "\"" + EscapeText(value, flags | MNF_ESCAPEQUOTES) + "\"";
    AttribRange a;
    int at, removeLen = 0;
    std::string insert;
    // Three cases: a missing attribute is appended; a bare name gets ="value" added; an existing
    // value is replaced along with its quotes.
    if (!ScanAttrib(pos, name, a)) {
        at = a.insertAt;
        insert = std::string(" ") + name + "=" + quoted;
    } else if (a.valueStart < 0) {
        at = a.nameEnd;
        insert = "=" + quoted;
    } else {
        at = a.valueStart;
        removeLen = a.valueLen;
        insert = quoted;
    }
    Replace(at, removeLen, insert, pos);
    int delta = static_cast<int>(insert.size()) - removeLen;
    // Setting x="1" to "10" replaces 3 bytes with 4, so the start tag and every enclosing element
    // grow by 1.
    Slot(pos).nStartTagLen += delta;
    GrowAncestors(pos, delta);
    return true;
}

std::string CXmlDoc::GetAttribute(int pos, char const* name) const
{
    AttribRange a;
    if (!ValidElement(pos) || m_nodeType != 1 || name == nullptr || !ScanAttrib(pos, name, a) || a.valueStart < 0)
        return std::string();
    // Drops the opening quote, and the closing one only when it matches; an unclosed value keeps
    // everything after its opening quote.
    int skip = a.quoted ? 1 : 0;
    int len = a.valueLen - skip;
    if (a.quoted && a.valueLen >= 2 && m_text[a.valueStart + a.valueLen - 1] == m_text[a.valueStart])
        len -= 1;
    // The length is passed explicitly because the value is not NUL-terminated in the text.
    return UnescapeText(m_text.c_str() + a.valueStart + skip, len);
}

std::string CXmlDoc::GetTagName(int pos) const
{
    if (!ValidElement(pos))
        return std::string();
    const ElemSlot& e = Slot(pos);
    int len = CXmlNodeScanner::NameLength(m_text.data(), e.StartTagEnd(), e.nStart + 1);
    return m_text.substr(static_cast<size_t>(e.nStart + 1), static_cast<size_t>(len));
}

std::string CXmlDoc::GetElementText(int pos) const
{
    if (!ValidElement(pos))
        return std::string();
    const ElemSlot& e = Slot(pos);
    // Empty, unended and parent elements give an empty string.
    if (e.nEndTagLen == 0 || e.iElemChild != 0)
        return std::string();
    int from = e.StartTagEnd();
    int to = e.End() - e.nEndTagLen;
    const char* t = m_text.data();
    // Content without '<' is unescaped whole, skipping the scanner.
    if (memchr(t + from, '<', static_cast<size_t>(to - from)) == nullptr)
        return UnescapeText(t + from, to - from);

    std::string out;
    CXmlNodeScanner scanner(t, to, from);
    XmlNode node;
    while (scanner.Next(node)) {
        if (node.kind == XNK_TEXT)
            out += UnescapeText(t + node.start, node.end - node.start);
        else if (node.kind == XNK_CDATA)
            out.append(t + node.start + 9, static_cast<size_t>(node.end - node.start - 12));
    }
    return out;
}

std::string CXmlDoc::EscapeText(XML_CSTR text, int flags)
{
    std::string out;
    const char* s = text.c_str();
    if (s == nullptr)
        return out;
    int len = static_cast<int>(strlen(s));
    for (int i = 0; i < len; ++i) {
        int code;
        switch (s[i]) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&':
            // With MNF_WITHREFS, "&amp;" stays "&amp;" instead of becoming "&amp;amp;"; any other
            // '&' is escaped.
            if ((flags & MNF_WITHREFS) && DecodeReference(s, len, i, code) > 0)
                out += '&';
            else
                out += "&amp;";
            break;
        // Quotes are escaped only with MNF_ESCAPEQUOTES; '<' and '>' are escaped every time.
        case '\'': out += (flags & MNF_ESCAPEQUOTES) ? "&apos;" : "'"; break;
        case '"': out += (flags & MNF_ESCAPEQUOTES) ? "&quot;" : "\""; break;
        default: out += s[i]; break;
        }
    }
    return out;
}

// Decodes the reference whose '&' is at `at`: returns its length through the
// ';' and stores its code, or returns 0 when there is none.
int CXmlDoc::DecodeReference(const char* text, int length, int at, int& code)
{
    char body[10];
    int n = 0;
    // The ';' must come within 9 characters of the '&', so the body has at most 8.
    for (int i = at + 1; i < length && n < 9; ++i, ++n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ';') {
            body[n] = '\0';
            // Only numeric bodies use the lowered copy; named entities are looked up with the
            // text's own case.
            code = (n > 0 && body[0] == '#') ? NumericCode(body, n) : XmlEntityCode(text + at + 1, n);
            // "&lt;" has n = 2 and so uses 4 characters. A code of 0 means the '&' is not a
            // reference.
            return code > 0 ? n + 2 : 0;
        }
        // A non-ASCII or NUL character ends the attempt.
        if (c >= 0x80 || c == '\0')
            return 0;
        body[n] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c);
    }
    return 0;
}

std::string CXmlDoc::UnescapeText(XML_CSTR text, int length)
{
    std::string out;
    const char* s = text.c_str();
    if (s == nullptr)
        return out;
    // A negative length means the text is NUL-terminated.
    if (length < 0)
        length = static_cast<int>(strlen(s));
    for (int i = 0; i < length; ++i) {
        int code = 0;
        int used = s[i] == '&' ? DecodeReference(s, length, i, code) : 0;
        if (used > 0) {
            AppendUtf8(out, code);
            // The loop's own increment covers the last character, so i skips used - 1 more.
            i += used - 1;
        } else {
            out += s[i];
        }
    }
    return out;
}
