// One picture in flight from the decoder's thread to the thread that shows
// it: a single slot that the newest picture replaces, so a slow reader skips
// pictures instead of queueing them. Three buffers turn over between the
// writer, the slot and the reader, so no copy happens under the lock and no
// allocation once the picture size is steady.
#ifndef SC_CLI_FRAME_MAILBOX_H
#define SC_CLI_FRAME_MAILBOX_H

#include <atomic>
#include <mutex>
#include <vector>

class FrameMailbox {
public:
    // A picture: packed 8-bit R, G, B rows top-down, width*height*3 bytes.
    struct Frame {
        std::vector<unsigned char> pixels;
        int width = 0;
        int height = 0;
    };

    // Pictures of more pixels are refused (4096 x 2160).
    static const long kMaxPixels = 4096L * 2160;

    // Puts a copy of a picture into the slot, replacing one not yet taken.
    // One writer thread at a time. False when the picture is refused (empty,
    // too large, or `size` not width*height*3).
    bool Put(const unsigned char* pixels, int size, int width, int height);
    // Moves the newest picture into `frame` (its old buffer is reused);
    // false when none came since the last take.
    bool Take(Frame& frame);
    // Pictures put so far, and those replaced before they were taken.
    unsigned long Received() const { return m_put.load(); }
    unsigned long Skipped() const { return m_skipped.load(); }

private:
    Frame m_writing;   // the writer's own
    std::mutex m_lock; // guards m_slot and m_full
    Frame m_slot;
    bool m_full = false;
    std::atomic<unsigned long> m_put{0};
    std::atomic<unsigned long> m_skipped{0};
};

#endif
