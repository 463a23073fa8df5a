/*
 * Stores packets back to back in one fixed buffer, each behind a 4-byte length in host byte order,
 * and reads them back in arrival order. Reading frees no room; only Clear or Reset does.
 */
#include "RendoPacketQueue.h"

#include <stdint.h>
#include <string.h>

#include <utility>

void CRendoPacketQueue::Reset(size_t capacity)
{
    // Swapping with a fresh vector releases the old memory instead of only resizing it.
    std::vector<unsigned char>(capacity).swap(m_buffer);
    Clear();
}

bool CRendoPacketQueue::Push(const unsigned char* data, size_t length)
{
    // With a capacity of 16384 and 16380 bytes used, a 0-byte packet still fits but a 1-byte one
    // does not.
    if (length > UINT32_MAX || length + kRecordHeader > m_buffer.size() - m_used)
        return false;
    uint32_t size = static_cast<uint32_t>(length);
    memcpy(m_buffer.data() + m_used, &size, kRecordHeader);
    if (length > 0)
        memcpy(m_buffer.data() + m_used + kRecordHeader, data, length);
    m_used += kRecordHeader + length;
    return true;
}

bool CRendoPacketQueue::Next(const unsigned char** data, size_t* length)
{
    if (m_read + kRecordHeader > m_used)
        return false;
    uint32_t size = 0;
    memcpy(&size, m_buffer.data() + m_read, kRecordHeader);
    *data = m_buffer.data() + m_read + kRecordHeader;
    *length = size;
    m_read += kRecordHeader + size;
    return true;
}

void CRendoPacketQueue::Swap(CRendoPacketQueue& other) noexcept
{
    m_buffer.swap(other.m_buffer);
    std::swap(m_used, other.m_used);
    std::swap(m_read, other.m_read);
}
