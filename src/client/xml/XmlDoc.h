// In-memory XML document: the text itself plus a table of element positions
// into it, and a navigation state of three positions (parent, main, child).
// Every edit rewrites the text in place and shifts the positions behind it,
// so m_text is always the finished document.
#ifndef SC_XML_DOC_H
#define SC_XML_DOC_H

#include <memory>
#include <string>
#include <vector>

#include "Export.h"
#include "xml/ElemSlotTable.h"
#include "xml/XmlCstr.h"

struct XmlNode;

class SC_EXPORT CXmlDoc {
public:
    // Flags of AddElement/SetAttribute/EscapeText.
    enum {
        MNF_WITHREFS = 0x8,      // keep '&' that begins a well-formed reference
        MNF_ESCAPEQUOTES = 0x100,
        MNF_CHILD = 0x4000,      // add as a child of the main element
        MDF_READFILE = 0x10,
        MDF_WRITEFILE = 0x20,
    };

    CXmlDoc();
    ~CXmlDoc();
    CXmlDoc(const CXmlDoc&) = delete;
    CXmlDoc& operator=(const CXmlDoc&) = delete;

    // Replaces the document with `text` (null empties it); true when well-formed.
    bool LoadText(char const* text);
    bool IsWellFormed();

    bool FindElement(XML_CSTR name = XML_CSTR());
    bool FindChildElement(XML_CSTR name = XML_CSTR());
    bool EnterElement();
    bool LeaveElement();

    bool AddElement(char const* name, char const* value, int flags);
    bool AddElement(char const* name, int value, int flags);
    bool SetAttribute(int pos, char const* name, char const* value, int flags);
    std::string GetAttribute(int pos, char const* name) const;
    std::string GetElementText(int pos) const;
    // The element's name as its start tag writes it; empty for no element.
    std::string GetTagName(int pos) const;

    static std::string EscapeText(XML_CSTR text, int flags);
    static std::string UnescapeText(XML_CSTR text, int length = -1);

    std::string m_text;
    std::string m_result;
    int m_parentPos;
    int m_mainPos;
    int m_childPos;
    int m_freePos;
    int m_deletedPos;
    int m_nodeType;
    int m_nodeOffset;
    int m_nodeLength;
    int m_docFlags;

private:
    struct AttribRange;

    ElemSlot& Slot(int pos) { return (*m_posTable)[pos]; }
    const ElemSlot& Slot(int pos) const { return (*m_posTable)[pos]; }
    bool ValidElement(int pos) const { return pos > 0 && pos < m_freePos; }

    void ClearNavigation();
    void Parse();
    void ParseStartTag(const XmlNode& node, std::vector<int>& open);
    void ParseEndTag(const XmlNode& node, std::vector<int>& open);
    void EndUnended(int pos);
    void MarkIllFormed() { Slot(0).nFlags |= ElemSlot::IllFormed; }
    void AddRecord(const char* name, const char* tag, int tagLen, int offset, int offset2);
    void SetLevels();

    int NewPos();
    void LinkLastChild(int parent, int pos);
    void LinkAfter(int prev, int pos);
    int LastChild(int parent) const;
    int FindSibling(int from, XML_CSTR name) const;
    bool TagNameIs(int pos, const char* name, int len) const;
    void Replace(int offset, int removeLen, const std::string& insert, int skipPos);
    void GrowAncestors(int pos, int delta);
    void InsertNew(int pos, int parent, int prevSib, const std::string& elem);

    bool ScanAttrib(int pos, const char* name, AttribRange& found) const;
    static int DecodeReference(const char* text, int length, int at, int& code);

    std::unique_ptr<ElemSlotTable> m_posTable;
};

#endif
