// Read cursor over a byte buffer owned by the caller.
#ifndef SC_RTSPMSG_MIMESTREAM_H
#define SC_RTSPMSG_MIMESTREAM_H

#include "Export.h"

// The end of the data and a 0xFF byte both read as -1; a 0xFF byte is never
// consumed, so every later read reports the end as well.
class SC_EXPORT CMimeStream {
public:
    CMimeStream(char* data, int size);

    signed char read();
    signed char peek() const;
    // Copies up to n bytes; stops at the end, before a 0xFF byte, or after
    // consuming (not copying) a byte 0x80..0xFE. Returns the count copied.
    int read(char* buf, int n);

    // Byte at pos as 0..255, or -1 at the end or at 0xFF (not consumed).
    // Inline: the scanner calls them for every byte.
    int Peek() const
    {
        if (pos >= size)
            return -1;
        const unsigned char b = static_cast<unsigned char>(data[pos]);
        return b == 0xFF ? -1 : b;
    }
    int Take()
    {
        const int b = Peek();
        if (b >= 0)
            ++pos;
        return b;
    }

    char* data;
    int size;
    int pos = 0;
};

#endif
