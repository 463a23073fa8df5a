// Loads arbitrary text, walks the whole tree reading attributes and texts,
// then edits it and reads the edits back, also from the edited text.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "xml/XmlDoc.h"

namespace {

void Walk(CXmlDoc& doc, int depth)
{
    while (doc.FindElement()) {
        doc.GetAttribute(doc.m_mainPos, "event");
        doc.GetAttribute(doc.m_mainPos, "a");
        doc.GetElementText(doc.m_mainPos);
        if (doc.FindChildElement())
            doc.GetAttribute(doc.m_childPos, "xmlns");
        if (depth < 64 && doc.EnterElement()) {
            Walk(doc, depth + 1);
            doc.LeaveElement();
        }
    }
}

// The text of a well-formed document after a child was added to its root
// loads back well formed, with that child last.
void CheckReload(const std::string& edited)
{
    CXmlDoc doc;
    if (!doc.LoadText(edited.c_str()) || !doc.FindElement())
        abort();
    int last = 0;
    while (doc.FindChildElement())
        last = doc.m_childPos;
    if (doc.GetTagName(last) != "new" || doc.GetElementText(last) != "v<>")
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    CXmlDoc doc;
    doc.LoadText(text.c_str());
    Walk(doc, 0);

    // Edit whatever tree resulted, and read back what was written: the edits
    // must keep the positions consistent with the text.
    CXmlDoc edit;
    bool wellFormed = edit.LoadText(text.c_str());
    if (edit.FindElement()) {
        bool attrSet = edit.SetAttribute(edit.m_mainPos, "a", "1\"<&", 0);
        if (edit.AddElement("new", "v<>", CXmlDoc::MNF_CHILD) && wellFormed)
            CheckReload(edit.m_text);
        edit.FindChildElement();
        edit.EnterElement();
        if (edit.AddElement("sib", 5, 0) && edit.GetElementText(edit.m_mainPos) != "5")
            abort();
        edit.LeaveElement();
        if (attrSet && edit.GetAttribute(edit.m_mainPos, "a") != "1\"<&")
            abort();
    }
    CXmlDoc::UnescapeText(text.c_str(), static_cast<int>(text.size()));
    CXmlDoc::EscapeText(text.c_str(), CXmlDoc::MNF_WITHREFS);
    return 0;
}
