// A slice of the scanned buffer plus the character that ended it.
#ifndef SC_RTSPMSG_MIMETOKEN_H
#define SC_RTSPMSG_MIMETOKEN_H

#include <string>

#include "Export.h"

class SC_EXPORT CMimeToken {
public:
    static constexpr signed char kEnd = -1;      // end of the data (or a 0xFF byte)
    static constexpr signed char kLineEnd = 10;  // a line end ended the token

    CMimeToken() = default;
    CMimeToken(char* value, int length, signed char type);
    explicit CMimeToken(signed char type);

    bool empty() const { return length == 0; }
    std::string text() const;

    char* value = nullptr;
    int length = 0;
    signed char type = kEnd;
};

#endif
