// Element position records of an XML document, stored in segments so that
// growing the table never moves more than the last segment.
#ifndef SC_XML_ELEM_SLOT_TABLE_H
#define SC_XML_ELEM_SLOT_TABLE_H

#include <memory>
#include <vector>

#include "Export.h"

// One element of the document text. Offsets and lengths index the text.
struct ElemSlot {
    int nStart;          // offset of the element's '<'
    int nLength;         // start tag through end of end tag
    int nStartTagLen;    // whole element for an empty element
    int nEndTagLen;      // 0 for an empty or unended element
    int nFlags;          // level in the low 16 bits, plus the marks below
    int iElemParent;     // 0 for a top-level element
    int iElemChild;      // first child, 0 when none
    int iElemNext;       // next sibling, 0 after the last
    int iElemPrev;       // previous sibling; the first child's is the last child

    enum {
        LevelMask = 0xffff,
        NoEndTag = 0x100000,
        IllFormedElem = 0x200000,
        IllFormed = 0x800000,
    };
    int Level() const { return nFlags & LevelMask; }
    void SetLevel(int level) { nFlags = (nFlags & ~LevelMask) | (level & LevelMask); }
    int StartTagEnd() const { return nStart + nStartTagLen; }
    int End() const { return nStart + nLength; }
};

class SC_EXPORT ElemSlotTable {
public:
    enum { SegmentBits = 16, SegmentSize = 1 << SegmentBits };

    ElemSlotTable() = default;
    ElemSlotTable(const ElemSlotTable&) = delete;
    ElemSlotTable& operator=(const ElemSlotTable&) = delete;

    int Size() const { return m_size; }
    // Makes room for at least `size` records; existing records keep their values.
    void Reserve(int size);
    // Grows the table to 1.5 times its size (at least by one record).
    void Grow();
    void Release();

    ElemSlot& operator[](int pos) { return m_segments[pos >> SegmentBits][pos & (SegmentSize - 1)]; }
    const ElemSlot& operator[](int pos) const { return m_segments[pos >> SegmentBits][pos & (SegmentSize - 1)]; }

private:
    std::vector<std::vector<ElemSlot>> m_segments;
    int m_size = 0;
};

#endif
