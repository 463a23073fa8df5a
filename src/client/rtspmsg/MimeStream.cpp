/*
 * Implements the CMimeStream reads on top of Peek and Take, so the end and 0xFF rules hold for
 * every one of them.
 */
#include "rtspmsg/MimeStream.h"

CMimeStream::CMimeStream(char* d, int n) : data(d), size(n < 0 ? 0 : n)
{
}

signed char CMimeStream::peek() const
{
    return static_cast<signed char>(Peek());
}

signed char CMimeStream::read()
{
    return static_cast<signed char>(Take());
}

int CMimeStream::read(char* buf, int n)
{
    int copied = 0;
    while (copied < n) {
        const int b = Take();
        if (b < 0 || b >= 0x80)
            break;
        buf[copied++] = static_cast<char>(b);
    }
    return copied;
}
