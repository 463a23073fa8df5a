/*
 * Put copies into the writer's own buffer outside the lock, then swaps that buffer with the slot,
 * so the old slot buffer becomes the next writing buffer. Take swaps the slot with the reader's
 * frame.
 */
#include "FrameMailbox.h"

#include <cstring>
#include <utility>

bool FrameMailbox::Put(const unsigned char* pixels, int size, int width, int height)
{
    // The product is computed in long, so a large width*height cannot overflow int before the
    // checks.
    if (pixels == nullptr || width <= 0 || height <= 0 || static_cast<long>(width) * height > kMaxPixels ||
        static_cast<long>(size) != static_cast<long>(width) * height * 3)
        return false;
    m_writing.pixels.resize(static_cast<std::size_t>(size));
    std::memcpy(m_writing.pixels.data(), pixels, static_cast<std::size_t>(size));
    m_writing.width = width;
    m_writing.height = height;
    bool replaced;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::swap(m_writing, m_slot);
        replaced = m_full;
        m_full = true;
    }
    m_put.fetch_add(1);
    // A slot still full when it is replaced means the earlier picture was never taken.
    if (replaced)
        m_skipped.fetch_add(1);
    return true;
}

bool FrameMailbox::Take(Frame& frame)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_full)
        return false;
    std::swap(frame, m_slot);
    m_full = false;
    return true;
}
