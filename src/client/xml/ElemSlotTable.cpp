/*
 * Keeps the table's segments full-size except the last. Reserve zero-fills new records, and Grow
 * enlarges the table by half.
 */
#include "xml/ElemSlotTable.h"

void ElemSlotTable::Reserve(int size)
{
    if (size <= m_size)
        return;
    int segments = (size + SegmentSize - 1) / SegmentSize;
    m_segments.resize(static_cast<size_t>(segments));
    for (int s = 0; s < segments; ++s) {
        // For size 70000 there are 2 segments: the first holds 65536 records and the last holds
        // 70000 - 65536 = 4464.
        int want = (s + 1 < segments) ? SegmentSize : size - s * SegmentSize;
        if (static_cast<int>(m_segments[s].size()) < want)
            m_segments[s].resize(static_cast<size_t>(want), ElemSlot{});
    }
    m_size = size;
}

void ElemSlotTable::Grow()
{
    int size = m_size + m_size / 2;
    Reserve(size > m_size ? size : m_size + 1);
}

void ElemSlotTable::Release()
{
    m_segments.clear();
    m_size = 0;
}
