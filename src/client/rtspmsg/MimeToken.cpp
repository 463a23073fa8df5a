/*
 * Builds tokens; text copies the slice, and gives an empty string for a null value or a length of
 * zero or less.
 */
#include "rtspmsg/MimeToken.h"

CMimeToken::CMimeToken(char* v, int n, signed char t) : value(v), length(n), type(t)
{
}

CMimeToken::CMimeToken(signed char t) : type(t)
{
}

std::string CMimeToken::text() const
{
    return value != nullptr && length > 0 ? std::string(value, static_cast<size_t>(length)) : std::string();
}
